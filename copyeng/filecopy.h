// The file copy module: copies one DOS file under another name through one large far buffer,
// and gives the copy the time stamp of its source. One copy is in progress at a time.
#pragma once

// 0, or -1 on any failure, with nothing retried. A failure before the first block leaves the
// destination as it was; one during the copy, or at the destination's close, which puts it on
// the disk, leaves what was written.
int FILECOPY(const char *sourcename, const char *destname);

// Closes the copy's source and destination and releases its buffer; gives the destination's
// close's result, 0 or -1 with the DOS error in _doserrno.
int __CLEANUP();
