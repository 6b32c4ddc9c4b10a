#pragma once

#include "menu/MenuDefineBase.h"
#include "platform/text/FontCollection.h"

#include <memory>
#include <string>

namespace Media {

// A registered font as a menu entry ("Font.<name>"): the user can rename,
// reorder and hide it.
class FontDefine : public Menu::MenuDefineBase {
public:
    FontDefine(const std::wstring& name, int32_t order, bool visible, std::shared_ptr<Platform::Text::Font> font);

    std::wstring getName() const override { return name; }

    std::wstring name;
    std::shared_ptr<Platform::Text::Font> font;
};

} // namespace Media
