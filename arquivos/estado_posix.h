// A file's state where the kernel gives one for any file: stat's.
#pragma once

#include <sys/stat.h>

/// The kind, identity, size and times of a file, as stat gives them.
using Estado = struct stat;
