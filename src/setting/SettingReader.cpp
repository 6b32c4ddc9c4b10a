/*
 * Keeps the list of readers that copy settings into program-wide variables, and runs them in
 * order, the built-in ones first.
 */
#include "setting/SettingReader.h"

#include "setting/StyleValue.h"

namespace Setting {

namespace {

std::vector<SettingReader>& readerList()
{
    // Built on first call, so initialisers in other source files can register in any order.
    static std::vector<SettingReader> list = Style::builtInReaders();
    return list;
}

} // namespace

void addSettingReader(SettingReader reader)
{
    readerList().push_back(std::move(reader));
}

void bindStyleInt(int& target, std::function<int(SettingService&)> reader)
{
    target = 0;
    // Only a reference is kept, so the target must still exist when the readers run.
    addSettingReader([&target, reader = std::move(reader)](SettingService& service) { target = reader(service); });
}

void bindStyleString(std::wstring& target, std::function<std::wstring(SettingService&)> reader)
{
    target.clear();
    addSettingReader([&target, reader = std::move(reader)](SettingService& service) { target = reader(service); });
}

void runSettingReaders(SettingService& service)
{
    for (const auto& reader : readerList())
        reader(service);
}

} // namespace Setting
