/*
 * Supplies what the item kinds share: construction that enters an item in its effect's list, and
 * fallbacks for the virtual methods a kind may leave alone. Both alternative text readers end in
 * fromString, so a kind that overrides just that one reads script numbers and legacy text the same
 * way. Controls come from one process-wide factory, reached through makeControl.
 */
#include "effect/EffectItem.h"

#include <atomic>

#include "system/Exception.h"

namespace Effect {

namespace {
std::atomic<ItemControlFactory> controlFactory{nullptr};
}

void setItemControlFactory(ItemControlFactory factory)
{
    controlFactory.store(factory);
}

EffectItem::EffectItem(EffectItemList& owner, uint8_t kind, ItemName name) : name(std::move(name)), kind(kind)
{
    // The list keeps a bare pointer, so the item must not move while the list is in use.
    owner.push_back(this);
}

// Takes no list, so a snapshot does not show up among the effect's items. The unnamed int sets
// this apart from the deleted copy constructor.
EffectItem::EffectItem(const EffectItem& source, int)
    : name(source.name), kind(source.kind), notify(source.notify), notPersisted(source.notPersisted),
      hidden(source.hidden)
{
}

EffectItem::~EffectItem() = default;

void EffectItem::fromScriptNumber(const std::string& text)
{
    fromString(text);
}

void EffectItem::fromLegacyString(const std::string& text, const std::wstring&, const std::wstring&, bool)
{
    fromString(text);
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItem::createControl(Control::LayoutControl&,
                                                                            const std::shared_ptr<EffectBase>&)
{
    return {};
}

const wchar_t* EffectItem::getFilePath() const
{
    return nullptr;
}

void EffectItem::setFilePath(const wchar_t*)
{
    throw System::Exception::message("Effect::EffectItem::setFilePath", "not implement.");
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItem::makeControl(ItemControlKind control,
                                                                          Control::LayoutControl& parent,
                                                                          const std::shared_ptr<EffectBase>& effect)
{
    // Loaded once, so the test and the call below see the same pointer even if another thread
    // registers a factory in between.
    ItemControlFactory factory = controlFactory.load();
    if (!factory)
        return {};
    return factory(control, parent, effect, *this);
}

} // namespace Effect
