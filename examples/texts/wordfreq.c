/* wordfreq.c: counts the words of standard input, one line a word. */
#include <ctype.h>
#include <stdio.h>

#define MAXWORD 32

int main(void)
{
	char word[MAXWORD];
	int c, n = 0, words = 0;

	while ((c = getchar()) != EOF) {
		if (isalpha(c)) {
			if (n < MAXWORD - 1)
				word[n++] = (char)c;
		} else if (n > 0) {
			word[n] = '\0';
			puts(word);
			words++;
			n = 0;
		}
	}
	printf("%d words\n", words);
	return 0;
}
