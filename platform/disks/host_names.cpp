// Names on disks: host names as DOS sees them (the 8.3 names that are their
// own DOS names, the aliases of the others, the attributes of a host entry),
// and the FCB form that a FAT directory stores and a search matches.
#include "platform/disks/host_names.h"

#include <sys/stat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/disks/folder_cache.h"
#include "platform/dos/dos.h"
#include "platform/pc/ascii.h"
#include "platform/pc/cp437.h"

namespace platform {

namespace {

// Asked of every byte of every name a listing reads: a table of 256.
constexpr auto Refused = [] {
  std::array<bool, 256> refused{};
  for (int b = 0; b < 0x20; ++b) refused[b] = true;
  for (unsigned char b : std::string_view(" \"*+,./:;<=>?[\\]|")) refused[b] = true;
  return refused;
}();

}  // namespace

// The characters DOS refuses in a name; the full stop only separates.
bool RefusedInDosName(unsigned char c) { return Refused[c]; }

namespace {

// The code page 437 form of a host name: ASCII as it is, any other letter
// as its byte in code page 437. False for a name that is not UTF-8 or that
// holds a character code page 437 has no byte for.
bool HostNameToDos(std::string_view host, std::string& bytes) {
  if (std::all_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    bytes.assign(host);
    return true;
  }
  bytes.clear();
  const auto* text = reinterpret_cast<const uint8_t*>(host.data());
  for (size_t i = 0; i < host.size();) {
    char32_t ch;
    if (DecodeUtf8(text, host.size(), i, ch) != Utf8Char) return false;
    if (ch < 0x80) {
      bytes += static_cast<char>(ch);
      continue;
    }
    int byte = UnicodeToCp437(ch);
    if (byte < 0x80) return false;
    bytes += static_cast<char>(byte);
  }
  return true;
}

}  // namespace

namespace {

// A byte of an ASCII name as its DOS form takes it: its capital; 0 where
// DOS refuses it; '.' for the full stop, which only separates; 1 for a
// byte past ASCII, which the slow way reads as UTF-8.
constexpr auto AsciiForm = [] {
  std::array<unsigned char, 256> form{};
  for (int b = 0; b < 0x80; ++b) {
    form[b] = Refused[b] ? 0 : static_cast<unsigned char>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
  }
  form['.'] = '.';
  for (int b = 0x80; b < 0x100; ++b) form[b] = 1;
  return form;
}();

#if defined(__SSE2__)
constexpr size_t RefusedName = 100;

// The DOS form of an ASCII name of at most 12 bytes into out (its bytes in
// capitals; out's end is the caller's), the place of its full stop in dot
// (npos for none, RefusedName where it holds a byte DOS refuses or a second
// full stop) and changed non-zero where the form is not the name: false,
// with nothing made, for a name with a byte past ASCII.
bool AsciiFormOf16(std::string_view host, char (&out)[13], size_t& dot, unsigned& changed) {
  alignas(16) char bytes[16] = {};
  std::memcpy(bytes, host.data(), host.size());
  const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
  if (_mm_movemask_epi8(v) != 0) return false;
  const int inName = (1 << host.size()) - 1;
  auto is = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  auto within = [&v](char from, char to) {
    return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(from - 1))),
                         _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(to + 1))));
  };
  // Refused: " \"*+,/:;<=>?[\\]|" and the control bytes.
  __m128i refused = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), is(' '));
  refused = _mm_or_si128(refused, _mm_or_si128(is('"'), is('/')));
  refused = _mm_or_si128(refused, _mm_or_si128(is('|'), within('*', ',')));
  refused = _mm_or_si128(refused, _mm_or_si128(within(':', '?'), within('[', ']')));
  const int dots = _mm_movemask_epi8(is('.')) & inName;
  if ((_mm_movemask_epi8(refused) & inName) != 0 || (dots & (dots - 1)) != 0) {
    dot = RefusedName;
    return true;
  }
  dot = dots ? static_cast<size_t>(std::countr_zero(static_cast<unsigned>(dots)))
             : std::string_view::npos;
  const __m128i small = within('a', 'z');
  changed = static_cast<unsigned>(_mm_movemask_epi8(small) & inName);
  alignas(16) char form[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(form),
                  _mm_sub_epi8(v, _mm_and_si128(small, _mm_set1_epi8(0x20))));
  std::memcpy(out, form, 12);
  return true;
}
#endif

// The DOS form of host into out, its length; 0 for a name that takes an
// alias. A listing asks this of every name: an ASCII one is looked at in
// one pass where it is. *own tells whether the form is the host name
// itself.
size_t DosFormInto(std::string_view host, char (&out)[13], bool* own = nullptr) {
  std::string_view bytes = host;
  size_t dot = std::string_view::npos;
  size_t i = 0;
  unsigned changed = 0;
#if defined(__SSE2__)
  // An ASCII name of at most 12 bytes: all of its bytes looked at at once.
  if (host.size() <= 12 && AsciiFormOf16(host, out, dot, changed)) {
    if (dot == RefusedName) return 0;
    i = host.size();
  }
#endif
  if (i != host.size() && host.size() <= 12) {
    for (; i < host.size(); ++i) {
      const auto c = static_cast<unsigned char>(host[i]);
      const unsigned char f = AsciiForm[c];
      out[i] = static_cast<char>(f);
      changed |= f ^ c;
      // The forms up to the full stop: it, a refused byte, one past ASCII,
      // and a few signs DOS takes.
      if (f <= '.') {
        if (f == 1) break;
        // A second full stop is refused.
        if (f == 0 || (f == '.' && dot != std::string_view::npos)) return 0;
        if (f == '.') dot = i;
      }
    }
  }
  bool same = changed == 0;
  if (i != host.size()) {
    // Kept between calls.
    thread_local std::string form;
    if (!HostNameToDos(host, form)) return 0;
    bytes = form;
    if (bytes.size() > 12) return 0;
    dot = bytes.find('.');
    for (i = 0; i < bytes.size(); ++i) {
      if (i != dot && Refused[static_cast<unsigned char>(bytes[i])]) return 0;
      out[i] = AsciiUpper(bytes[i]);
    }
    same = false;
  }
  const size_t n = bytes.size();
  const size_t base = dot == std::string_view::npos ? n : dot;
  const size_t ext = dot == std::string_view::npos ? 0 : n - dot - 1;
  if (base == 0 || base > 8 || ext > 3) return 0;
  if (dot != std::string_view::npos && ext == 0) return 0;
  out[n] = 0;
  if (own) *own = same;
  return n;
}

}  // namespace

bool FormDosName(FolderEntry& e) {
  bool own = false;
  if (DosFormInto(e.host, e.dosName, &own) == 0) {
    e.dosName[0] = 0;
    return false;
  }
  return own;
}

bool DosFormOf(const std::string& host, std::string& dosName) {
  char form[13];
  const size_t n = DosFormInto(host, form);
  if (n == 0) return false;
  dosName.assign(form, n);
  return true;
}

namespace {

// The characters of a host name part as an alias takes them: capitals,
// blanks and full stops left out, one '_' for each character DOS refuses
// (a UTF-8 sequence counts as one).
std::string AliasChars(std::string_view part) {
  std::string out;
  for (size_t i = 0; i < part.size(); ++i) {
    auto c = static_cast<unsigned char>(part[i]);
    if (c == ' ' || c == '.') continue;
    if (c >= 0x80) {
      if ((c & 0xC0) == 0x80) continue;  // a continuation byte of the same character
      out += '_';
    } else if (RefusedInDosName(c)) {
      out += '_';
    } else {
      out += AsciiUpper(static_cast<char>(c));
    }
  }
  return out;
}

std::string MakeAlias(const std::string& host, const DosNameIndex& taken) {
  std::string_view name = host;
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  size_t dot = name.rfind('.');
  std::string base = AliasChars(name.substr(0, dot));
  std::string ext = dot == std::string_view::npos ? "" : AliasChars(name.substr(dot + 1));
  if (ext.size() > 3) ext.resize(3);
  // Built by appends: GCC 12 at -O3 warns (-Wrestrict), wrongly, about
  // assigning or prepending string literals here.
  if (base.empty()) base.push_back('_');
  for (unsigned n = 1;; ++n) {
    std::string tail = std::to_string(n);
    std::string alias(base, 0, std::min<size_t>(base.size(), 7 - tail.size()));
    alias += '~';
    alias += tail;
    if (!ext.empty()) {
      alias += '.';
      alias += ext;
    }
    if (!taken.Find(alias)) return alias;
  }
}

}  // namespace

std::string JoinHost(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string CreatedHostName(std::string_view part) {
  size_t dot = part.find('.');
  std::string_view base = part.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : part.substr(dot + 1);
  std::string bytes(base.substr(0, 8));
  if (!ext.empty()) {
    bytes += '.';
    bytes += ext.substr(0, 3);
  }
  // Letters of code page 437 are the same letters on the host, in UTF-8.
  std::string out;
  for (char c : bytes) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      out += c;
    } else {
      AppendUtf8(out, Cp437ToUnicode(u));
    }
  }
  return out;
}

std::vector<uint32_t> HostOrder(const std::vector<FolderEntry>& entries) {
  // Most names of a folder differ within their first eight bytes: those, as
  // one number, order them, by a radix sort from the lowest digit (a digit
  // every name shares moves none). Names of the same first eight bytes are
  // then sorted whole.
  const size_t n = entries.size();
  std::vector<std::pair<uint64_t, uint32_t>> keys(n), moved(n);
  for (size_t i = 0; i < n; ++i) {
    const std::string& host = entries[i].host;
    uint64_t key = 0;
    if (host.size() >= 8 && std::endian::native == std::endian::little) {
      std::memcpy(&key, host.data(), sizeof key);
      key = __builtin_bswap64(key);
    } else {
      for (size_t k = 0; k < 8; ++k) {
        key = key << 8 | (k < host.size() ? static_cast<unsigned char>(host[k]) : 0u);
      }
    }
    keys[i] = {key, static_cast<uint32_t>(i)};
  }
  // Digits of eleven bits: six passes at most.
  constexpr int Bits = 11;
  constexpr uint64_t Digit = (1u << Bits) - 1;
  for (int shift = 0; shift < 64; shift += Bits) {
    uint32_t start[Digit + 1] = {};
    for (const auto& k : keys) ++start[k.first >> shift & Digit];
    if (n == 0 || start[keys[0].first >> shift & Digit] == n) continue;
    uint32_t at = 0;
    for (uint32_t& s : start) {
      const uint32_t count = s;
      s = at;
      at += count;
    }
    for (const auto& k : keys) moved[start[k.first >> shift & Digit]++] = k;
    keys.swap(moved);
  }
  for (size_t from = 0; from < n;) {
    size_t to = from + 1;
    while (to < n && keys[to].first == keys[from].first) ++to;
    if (to - from > 1) {
      std::sort(keys.begin() + static_cast<std::ptrdiff_t>(from),
                keys.begin() + static_cast<std::ptrdiff_t>(to), [&entries](const auto& a, const auto& b) {
                  return entries[a.second].host < entries[b.second].host;
                });
    }
    from = to;
  }
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = keys[i].second;
  return order;
}

namespace {

// A DOS name, at most 12 characters, into its entry.
void SetDosName(FolderEntry& e, std::string_view dosName) {
  const size_t n = std::min(dosName.size(), sizeof e.dosName - 1);
  std::memcpy(e.dosName, dosName.data(), n);
  e.dosName[n] = 0;
}

}  // namespace

size_t NameEntries(const std::vector<FolderEntry*>& inOrder, DosNameIndex& index) {
  // Aliases are numbered over the host names in sorted order, so an
  // unchanged directory keeps its aliases. The index holds the names given
  // so far, as they stand in their entries.
  std::vector<FolderEntry*> aliased;
  for (FolderEntry* e : inOrder) {
    // Of names that differ only in case, the first keeps its name.
    if (e->dosName[0] == 0 || !index.AddNew(e)) aliased.push_back(e);
  }
  for (FolderEntry* e : aliased) {
    SetDosName(*e, MakeAlias(e->host, index));
    index.Add(e);
  }
  return aliased.size();
}

namespace {

// Names of at most 12 bytes, as two words, mixed.
size_t HashOf(std::string_view name) {
  char bytes[16] = {};
  std::memcpy(bytes, name.data(), std::min(name.size(), sizeof bytes));
  uint64_t a, b;
  std::memcpy(&a, bytes, 8);
  std::memcpy(&b, bytes + 8, 8);
  // Every byte reaches the low bits, which pick the slot: names of a
  // folder often differ only in their last characters.
  uint64_t h = a ^ (b + name.size()) * 0x9E3779B97F4A7C15u;
  h = (h ^ h >> 33) * 0xFF51AFD7ED558CCDu;
  h = (h ^ h >> 33) * 0xC4CEB9FE1A85EC53u;
  return static_cast<size_t>(h ^ h >> 33);
}

bool Named(const FolderEntry* e, std::string_view dosName) {
  return dosName.size() < sizeof e->dosName && e->dosName[dosName.size()] == 0 &&
         std::memcmp(e->dosName, dosName.data(), dosName.size()) == 0;
}

}  // namespace

size_t DosNameIndex::SlotOf(std::string_view dosName) const {
  const size_t mask = slots_.size() - 1;
  size_t i = HashOf(dosName) & mask;
  while (slots_[i] && !Named(slots_[i], dosName)) i = (i + 1) & mask;
  return i;
}

const FolderEntry* DosNameIndex::Find(std::string_view dosName) const {
  return slots_.empty() ? nullptr : slots_[SlotOf(dosName)];
}

void DosNameIndex::Reserve(size_t entries) {
  size_t size = 16;
  while (size < 2 * entries) size *= 2;
  if (size <= slots_.size()) return;
  std::vector<const FolderEntry*> old(size, nullptr);
  old.swap(slots_);
  for (const FolderEntry* e : old) {
    if (e) slots_[SlotOf(e->dosName)] = e;
  }
}

void DosNameIndex::Add(const FolderEntry* e) { AddNew(e); }

bool DosNameIndex::AddNew(const FolderEntry* e) {
  if (2 * (used_ + 1) > slots_.size()) Reserve(used_ + 1);
  const FolderEntry*& slot = slots_[SlotOf(e->dosName)];
  if (slot) return false;
  slot = e;
  ++used_;
  return true;
}

void DosNameIndex::Remove(const FolderEntry* e) {
  if (slots_.empty()) return;
  const size_t mask = slots_.size() - 1;
  size_t hole = SlotOf(e->dosName);
  if (slots_[hole] != e) return;
  // The entries after it that it kept from their own slots move up.
  for (size_t next = (hole + 1) & mask; slots_[next]; next = (next + 1) & mask) {
    const size_t home = HashOf(slots_[next]->dosName) & mask;
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      slots_[hole] = slots_[next];
      hole = next;
    }
  }
  slots_[hole] = nullptr;
  --used_;
}

void DosNameIndex::Clear() {
  std::fill(slots_.begin(), slots_.end(), nullptr);
  used_ = 0;
}

// A listing names an ASCII 8.3 host name in capitals unless a name that differs
// from it only in case sorts before it; capitals sort before small letters,
// so a host name in capitals always keeps its name, and no alias takes a
// name kept. The quick lookups of a listing's entries rest on that.
bool HostNameIsItsDosName(const std::string& host) {
  char form[13];
  bool own = false;
  return DosFormInto(host, form, &own) != 0 && own;
}

uint8_t DosAttributes(const std::string& hostName, const struct stat& info) {
  uint8_t attributes = 0;
  if (!hostName.empty() && hostName[0] == '.') attributes |= dos::AttrHidden;
  if (S_ISDIR(info.st_mode)) return attributes | dos::AttrDirectory;
  attributes |= dos::AttrArchive;
  if ((info.st_mode & S_IWUSR) == 0) attributes |= dos::AttrReadOnly;
  return attributes;
}

void ToFcbPattern(std::string_view dosName, char (&fcb)[11]) {
  std::memset(fcb, ' ', sizeof fcb);
  size_t dot = dosName.find('.');
  std::string_view base = dosName.substr(0, dot);
  std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : dosName.substr(dot + 1);
  auto fill = [](std::string_view part, char* out, size_t width) {
    for (size_t i = 0; i < width && i < part.size(); ++i) {
      if (part[i] == '*') {
        for (size_t j = i; j < width; ++j) out[j] = '?';
        return;
      }
      out[i] = part[i];
    }
  };
  fill(base, fcb, 8);
  fill(ext, fcb + 8, 3);
}

namespace {

constexpr uint64_t Ones = 0x0101010101010101u, Highs = 0x8080808080808080u;

// The bytes of x that are zero flagged by their high bit: the lowest flag
// is exact; flags above it may be false.
constexpr uint64_t ZeroBytes(uint64_t x) { return (x - Ones) & ~x & Highs; }
// The bytes of x that are not zero, flagged exactly.
constexpr uint64_t NonZeroBytes(uint64_t x) {
  return (((x & ~Highs) + ~Highs) | x) & Highs;
}
// The low bytes of a word, k of them (at most 8).
constexpr uint64_t LowBytes(size_t k) { return k >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * k)) - 1; }

// The FCB form of a name of at most 12 bytes without a '*' whose base
// (the bytes before its first full stop) has at most 8 bytes and whose
// extension at most 3, by word arithmetic, as the low 11 bytes of two
// words; false, with nothing made, for any other name.
bool FcbWords(std::string_view name, uint64_t& base, uint64_t& ext) {
  const size_t n = name.size();
  if (n == 0 || n > 12 || std::endian::native != std::endian::little) return false;
  char bytes[16] = {};
  std::memcpy(bytes, name.data(), n);
  uint64_t lo, hi;
  std::memcpy(&lo, bytes, 8);
  std::memcpy(&hi, bytes + 8, 8);
  if (ZeroBytes(lo ^ ('*' * Ones)) | ZeroBytes(hi ^ ('*' * Ones))) return false;
  const uint64_t dotsLo = ZeroBytes(lo ^ ('.' * Ones)), dotsHi = ZeroBytes(hi ^ ('.' * Ones));
  size_t dot;
  if (dotsLo) {
    dot = static_cast<size_t>(std::countr_zero(dotsLo)) / 8;
  } else if (dotsHi && std::countr_zero(dotsHi) == 7) {
    dot = 8;
  } else if (!dotsHi && n <= 8) {
    dot = n;
  } else {
    return false;
  }
  const size_t extLength = dot < n ? n - dot - 1 : 0;
  if (extLength > 3) return false;
  const uint64_t blanks = ' ' * Ones;
  base = (lo & LowBytes(dot)) | (blanks & ~LowBytes(dot));
  // The extension's bytes, from dot + 1 on, into the low bytes.
  const size_t from = dot + 1;
  const uint64_t after = from >= 8 ? hi >> (8 * (from - 8)) : lo >> (8 * from) | hi << (64 - 8 * from);
  ext = (after & LowBytes(extLength)) | (blanks & ~LowBytes(extLength));
  return true;
}

}  // namespace

bool MatchesFcb(const char (&pattern)[11], std::string_view dosName) {
  // A search asks this of every entry: a part of the pattern that is all
  // '?' ("*.CHT", "*.*") matches any, and a name's FCB form
  // (ToFcbPattern's) is made in two words where it holds no '*', as no
  // name of a disk does, and compared where the pattern holds no '?'.
  uint64_t base;
  std::memcpy(&base, pattern, sizeof base);
  const bool anyBase = base == 0x3F3F3F3F3F3F3F3Fu;
  const bool anyExt = pattern[8] == '?' && pattern[9] == '?' && pattern[10] == '?';
  if (anyBase && anyExt) return true;
  if (anyBase && !dosName.empty() && dosName[0] != '.' && dosName.size() <= 12) {
    // "*.CHT": the extension alone, the bytes after the first full stop
    // (a '*' before them makes no part of it). One with a '*' in it is
    // taken apart below.
    const void* stop = std::memchr(dosName.data(), '.', dosName.size());
    const size_t from = stop ? static_cast<size_t>(static_cast<const char*>(stop) - dosName.data()) + 1
                             : dosName.size();
    bool matches = true, star = false;
    for (size_t i = 0; i < 3; ++i) {
      const char c = from + i < dosName.size() ? dosName[from + i] : ' ';
      star = star || c == '*';
      matches = matches && (pattern[8 + i] == '?' || pattern[8 + i] == c);
    }
    if (!star) return matches;
  }
  uint64_t nameBase, nameExt;
  if (!dosName.empty() && dosName[0] != '.' && FcbWords(dosName, nameBase, nameExt)) {
    uint64_t ext = 0;
    std::memcpy(&ext, pattern + 8, 3);
    const uint64_t baseShown = (NonZeroBytes(base ^ ('?' * Ones)) >> 7) * 0xFF;
    const uint64_t extShown = ((NonZeroBytes(ext ^ ('?' * Ones)) >> 7) * 0xFF) & LowBytes(3);
    return ((nameBase ^ base) & baseShown) == 0 && ((nameExt ^ ext) & extShown) == 0;
  }
  char name[11];
  std::memset(name, ' ', sizeof name);
  if (dosName == "." || dosName == "..") {
    std::memcpy(name, dosName.data(), dosName.size());
  } else {
    ToFcbPattern(dosName, name);
  }
  for (int i = 0; i < 11; ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

}  // namespace platform
