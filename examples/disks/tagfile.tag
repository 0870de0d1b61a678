# Qarvel 3 installation: what is copied from each master disk, in order.
# A word that starts with @ is a keyword; any other word names the files
# to copy. Conditions: @Fixed only onto a hard disk, @Removable only onto
# floppies, @Low @High @VeryHigh the lowest floppy density a line needs.
@NewDisk @Removable
# --- Program Disk ---
QARV.EXE
QARV.OVL
QARV.HLP @High
QARVSWAP.DAT @Fixed
README
# The printer drivers are on the Program Disk as well.
@Select
@CopyQpds
@Next "Utility Disk" UTILITY.TAG
# 360K floppies take the utilities on a second disk.
@NewDisk @Low
CHT2QCD.EXE
QARVTXT.EXE
\FONTS\*.FNT
@Next "Sample Disk" SAMPLE.TAG
# Right after a disk, so that a single floppy drive needs no extra swap.
@Subdir SAMPLES
\*.QCD
\*.IMG
