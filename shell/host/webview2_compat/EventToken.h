// WebView2.h names this header as Windows spells it; mingw-w64 ships it in lower case, and
// the cross-build's file system tells the two apart.
#include <eventtoken.h>
