/*
 * Turns a filter plug-in's table into the program's own description of the filter: texts, item
 * records, role and media kind. Both constructors end in initializeFilterPlugin(), which copies
 * the table and then reads the memory it points to under the crash guard. On the way, texts and
 * lists are cut to fixed lengths and numbers are forced into ranges the effect items can hold. The
 * records keep raw pointers to the plug-in's items, so its memory must outlast their use.
 */
#include "plugin/FilterPlugin.h"

#include "effect/EffectItemData.h"
#include "menu/OptionList.h"
#include "plugin/PluginCall.h"
#include "plugin/PluginModule.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

namespace Plugin {

namespace {

constexpr const char* constructorPlace = "Plugin::FilterPlugin::FilterPlugin";
constexpr const char* initializePlace = "Plugin::FilterPlugin::initializeFilterPlugin";

// Texts and lists from a plug-in are read up to these lengths.
constexpr size_t MaxTextLength = 4096;
constexpr size_t MaxFilterLength = 65536;
constexpr size_t MaxItemCount = 1024;
constexpr size_t MaxOptionCount = 4096;
// The largest number item the effect items hold is about 2^31 steps.
constexpr double MaxNumberSteps = 2.0e9;
constexpr double MinStep = 1.0e-6;
constexpr double MaxStep = 1.0e6;

// Null gives an empty text, and a text with no terminator within the limit is cut there instead of
// being read on.
std::wstring readText(const wchar_t* text)
{
    return text ? std::wstring(text, wcsnlen(text, MaxTextLength)) : std::wstring();
}

// A file-dialog filter list: texts up to the empty one that ends the list.
std::wstring readFilterList(const wchar_t* list)
{
    if (!list)
        return {};
    size_t length = 0;
    // Stops at a zero that opens the list or follows another zero. For "A\0*.a\0\0" the length is
    // 6, and the zero appended below restores the closing empty text. The inner zeros survive
    // because the copy is made by length.
    while (length + 1 < MaxFilterLength && !(list[length] == 0 && (length == 0 || list[length - 1] == 0)))
        ++length;
    std::wstring copy(list, length);
    copy.push_back(L'\0');
    return copy;
}

// Needed ahead of std::clamp, which hands a NaN back unchanged.
double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// The match is exact, including case. Other texts give Unknown, and such an item stays in the list
// with its name and record.
FilterItemRecord::Type typeOf(const std::wstring& text)
{
    using Type = FilterItemRecord::Type;
    static const struct {
        const wchar_t* text;
        Type type;
    } types[] = {{L"track", Type::Track}, {L"check", Type::Check}, {L"color", Type::Color},
                 {L"select", Type::Select}, {L"file", Type::File},  {L"data", Type::Data},
                 {L"group", Type::Group}};
    for (const auto& entry : types)
        if (text == entry.text)
            return entry.type;
    return Type::Unknown;
}

// Reads one item record; the caller runs this under the crash guard.
FilterItemRecord readItem(void* pointer)
{
    using Type = FilterItemRecord::Type;
    FilterItemRecord item;
    item.record = pointer;
    // The type and name are read through the track layout before the kind is known, which relies
    // on the item structs sharing these leading fields.
    const auto* head = static_cast<const FILTER_ITEM_TRACK*>(pointer);
    item.type = typeOf(readText(head->type));
    item.name = readText(head->name);
    switch (item.type) {
    case Type::Track: {
        const auto* track = static_cast<const FILTER_ITEM_TRACK*>(pointer);
        const double step = finiteOr(track->step, 1.0);
        // A zero or negative step becomes 1, so the step is positive wherever the limit is derived
        // from it.
        item.step = step > 0.0 ? std::clamp(step, MinStep, MaxStep) : 1.0;
        // The limit scales with the step: 0.01 allows values up to 2.0e7, which is 2.0e9 steps and
        // still below 2^31.
        const double limit = MaxNumberSteps * item.step;
        item.minimum = std::clamp(finiteOr(track->min, 0.0), -limit, limit);
        // The lower bound is the minimum just computed, so a maximum below it is raised to it. The
        // default value below is held to the limit alone, not to this range.
        item.maximum = std::clamp(finiteOr(track->max, 0.0), item.minimum, limit);
        item.value = std::clamp(finiteOr(track->value, 0.0), -limit, limit);
        break;
    }
    case Type::Check: item.flag = static_cast<const FILTER_ITEM_CHECK*>(pointer)->value; break;
    case Type::Group: item.flag = static_cast<const FILTER_ITEM_GROUP*>(pointer)->value; break;
    // Keeps the low 24 bits: 0xff123456 becomes 0x123456.
    case Type::Color: item.integer = static_cast<const FILTER_ITEM_COLOR*>(pointer)->value & 0xffffff; break;
    case Type::Select: {
        const auto* select = static_cast<const FILTER_ITEM_SELECT*>(pointer);
        item.integer = select->value;
        auto options = std::make_shared<Menu::OptionList>();
        // The list ends at the first entry with a null name, or at MaxOptionCount when there is
        // none.
        for (size_t i = 0; select->list && i < MaxOptionCount && select->list[i].name; ++i)
            options->addText(select->list[i].value, readText(select->list[i].name));
        // The item's value must name an option, or it could not be written
        // into a project: a list without options offers the default alone,
        // and a default the list does not hold becomes its first option.
        if (options->options.empty())
            options->addText(item.integer, std::to_wstring(item.integer));
        else if (!options->hasValue(item.integer))
            item.integer = options->smallestValue();
        item.options = std::move(options);
        break;
    }
    case Type::File: {
        const auto* file = static_cast<const FILTER_ITEM_FILE*>(pointer);
        item.path = readText(file->value);
        item.filter = readFilterList(file->filter);
        break;
    }
    case Type::Data: {
        const auto* data = static_cast<const FILTER_ITEM_DATA*>(pointer);
        // A size the data item cannot hold fails the effect's creation, so
        // only the bytes it can hold are read.
        const int32_t size = data->size;
        if (size < 0 || size_t(size) > Effect::EffectItemData::MaxSize) {
            item.integer = size;
            break;
        }
        // From here on integer equals the number of bytes stored; without source data they are
        // zeros. In the refused case above, integer holds the bad size and bytes stays empty.
        item.integer = size;
        if (data->value && size > 0) {
            const auto* bytes = static_cast<const uint8_t*>(data->value);
            item.bytes.assign(bytes, bytes + size);
        } else {
            item.bytes.assign(size_t(size), 0);
        }
        break;
    }
    case Type::Unknown: break;
    }
    return item;
}

} // namespace

FilterPlugin::FilterPlugin(const std::wstring& path)
{
    module_ = std::make_unique<PluginModule>(path, constructorPlace);
    module_->setUnloadPlace("Plugin::FilterPlugin::~FilterPlugin");
    auto* proc =
        reinterpret_cast<FILTER_PLUGIN_TABLE* (*)()>(module_->requireProc("GetFilterPluginTable", constructorPlace));
    FILTER_PLUGIN_TABLE* found =
        callPluginFunction([&] { return proc(); }, "(FILTER_PLUGIN_TABLE* (*)())proc", constructorPlace, path);
    // The module is already held in module_ at this point, because the table and its item records
    // lie in the DLL's memory.
    initializeFilterPlugin(found);
}

// No module is held for a registered table, so moduleHandle() returns null.
FilterPlugin::FilterPlugin(const FILTER_PLUGIN_TABLE* source) { initializeFilterPlugin(source); }

FilterPlugin::~FilterPlugin()
{
    try {
        module_.reset();
    } catch (const std::exception& e) {
        System::Log::error("Plugin::FilterPlugin::~FilterPlugin", "%s", e.what());
    }
}

void* FilterPlugin::moduleHandle() const { return module_ ? module_->handle() : nullptr; }

void FilterPlugin::initializeFilterPlugin(const FILTER_PLUGIN_TABLE* source)
{
    if (!source)
        throw System::Exception::message(initializePlace, "filter plugin table not found.");
    // The table and its records are the plug-in's memory: an unreadable one
    // is reported like a crash.
    callPluginFunction([&] { std::memcpy(&table, source, sizeof table); }, "memcpy", initializePlace, L"");
    callPluginFunction(
        [&] {
            name = readText(table.name);
            information = readText(table.information);
            // Recorded separately, since a null label and an empty one both read as an empty text.
            hasLabel = table.label != nullptr;
            label = readText(table.label);
            items.clear();
            // The item list ends at a null pointer, or at MaxItemCount when there is none.
            for (size_t i = 0; table.items && i < MaxItemCount && table.items[i]; ++i)
                items.push_back(readItem(table.items[i]));
        },
        "initializeFilterPlugin", initializePlace, name);

    role = (table.flag & FILTER_PLUGIN_FLAG_INPUT) ? RoleInput : RoleFilter;
    constexpr int32_t both = FILTER_PLUGIN_FLAG_VIDEO | FILTER_PLUGIN_FLAG_AUDIO;
    // Compares with the full mask, as a plain non-zero test would also accept a single flag. The
    // result is 1 for video, 2 for audio and 3 for both; a table with neither flag throws, so no
    // plug-in object comes into being.
    if ((table.flag & both) == both)
        media = 3;
    else if (table.flag & FILTER_PLUGIN_FLAG_VIDEO)
        media = 1;
    else if (table.flag & FILTER_PLUGIN_FLAG_AUDIO)
        media = 2;
    else
        throw System::Exception::message(initializePlace, "invalid filter plugin flag");
}

} // namespace Plugin
