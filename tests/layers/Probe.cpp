// Compiled against one layer's include root with WOB_HEADER naming a header
// of a folder that layer must not use: the compiler must not find it.
#include WOB_HEADER
