// Fonts: LOGFONTW resolved through fontconfig to FreeType faces, shaped with HarfBuzz.

#include "platform/gdi/objects.h"

namespace gdi {

struct FontImpl {};

void DestroyFontImpl(FontImpl* impl) { delete impl; }

}  // namespace gdi
