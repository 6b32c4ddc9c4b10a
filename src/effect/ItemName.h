#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Effect {

// The name of an effect item. Every item of every instance of an effect
// carries its names, and a project holds millions of items of a few dozen
// names: the text is kept once per process, with its UTF-8 form (the item's
// key in ini files), and an item holds only a pointer to it. Reads like a
// constant std::wstring; assigning a new text makes the item point to that
// text's one copy.
//
// The texts live until the process ends (there are only as many as there
// are distinct item names). Any thread may make names.
class ItemName {
public:
    // The stored texts of one name; never freed, never changed.
    struct Text {
        std::wstring wide;
        std::string utf8; // up to the first NUL of the wide text
    };

    ItemName();
    ItemName(std::wstring_view text);
    ItemName(const std::wstring& text) : ItemName(std::wstring_view(text)) {}
    ItemName(const wchar_t* text) : ItemName(text ? std::wstring_view(text) : std::wstring_view()) {}

    const std::wstring& str() const { return text_->wide; }
    operator const std::wstring&() const { return text_->wide; }
    // The item's key in ini files.
    const std::string& utf8() const { return text_->utf8; }

    const wchar_t* c_str() const { return text_->wide.c_str(); }
    const wchar_t* data() const { return text_->wide.data(); }
    size_t size() const { return text_->wide.size(); }
    size_t length() const { return text_->wide.length(); }
    bool empty() const { return text_->wide.empty(); }
    wchar_t operator[](size_t i) const { return text_->wide[i]; }
    std::wstring::const_iterator begin() const { return text_->wide.begin(); }
    std::wstring::const_iterator end() const { return text_->wide.end(); }
    size_t find(const std::wstring& part, size_t from = 0) const { return text_->wide.find(part, from); }
    size_t find(wchar_t c, size_t from = 0) const { return text_->wide.find(c, from); }
    std::wstring substr(size_t from = 0, size_t count = std::wstring::npos) const
    {
        return text_->wide.substr(from, count);
    }
    bool starts_with(std::wstring_view part) const { return text_->wide.starts_with(part); }
    bool ends_with(std::wstring_view part) const { return text_->wide.ends_with(part); }
    int compare(const std::wstring& other) const { return text_->wide.compare(other); }

    // Equal texts share one copy, so names compare by pointer.
    friend bool operator==(const ItemName& a, const ItemName& b) { return a.text_ == b.text_; }
    friend bool operator==(const ItemName& a, const std::wstring& b) { return a.text_->wide == b; }
    friend bool operator==(const ItemName& a, const wchar_t* b) { return a.text_->wide == b; }
    friend bool operator<(const ItemName& a, const ItemName& b) { return a.text_->wide < b.text_->wide; }

    friend std::wstring operator+(const ItemName& a, const std::wstring& b) { return a.text_->wide + b; }
    friend std::wstring operator+(const ItemName& a, const wchar_t* b) { return a.text_->wide + b; }
    friend std::wstring operator+(const ItemName& a, wchar_t b) { return a.text_->wide + b; }
    friend std::wstring operator+(const std::wstring& a, const ItemName& b) { return a + b.text_->wide; }
    friend std::wstring operator+(const wchar_t* a, const ItemName& b) { return a + b.text_->wide; }
    friend std::wstring operator+(wchar_t a, const ItemName& b) { return a + b.text_->wide; }

private:
    const Text* text_;
};

} // namespace Effect
