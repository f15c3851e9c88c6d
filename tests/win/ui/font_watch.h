// The fonts that the code of this test program creates, watched: while a CFontWatch lives, the
// program's own imports of CreateFontW, SelectObject and DeleteObject lead through it (Wine's
// GetGuiResources answers 0 whatever a process holds, so a leak cannot be counted from outside).
// DeleteObject of a font still selected into a device context fails and deletes nothing, as on
// Windows; Wine would take it and delete the font later.
#pragma once

#include <windows.h>

class CFontWatch {
public:
    CFontWatch();   // replaces the imports
    ~CFontWatch();  // puts them back; the fonts still alive then are deleted
    CFontWatch(const CFontWatch&) = delete;
    CFontWatch& operator=(const CFontWatch&) = delete;

    bool Watching() const { return _bWatching; }  // every import was found and replaced
    int Created() const;   // fonts created since the watch began
    int Alive() const;     // of those, not deleted yet
    int RefusedDeletes() const;  // deletes refused because the font was still selected

private:
    bool _bWatching;
};
