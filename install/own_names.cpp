#include "own_names.h"

#include "../pack/entry_name.h"

#include <algorithm>

namespace {

wchar_t ascii_upper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool same_ascii_ignoring_case(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](wchar_t x, wchar_t y) { return ascii_upper(x) == ascii_upper(y); });
}

// The upper-case form of one letter for the wide comparison: ASCII letters, and the letters
// outside ASCII whose upper case (or whose lower case's upper case) is an ASCII letter in one
// casing table or another. Anything else cannot match the product's ASCII names and stays.
wchar_t widely_upper(char32_t c) {
    switch (c) {
    case 0x130: // İ, whose lower case is i
    case 0x131: // ı
        return L'I';
    case 0x17F: // ſ
        return L'S';
    case 0x212A: // the Kelvin sign, whose lower case is k
        return L'K';
    default:
        break;
    }
    if (c > 0xFFFF)
        return 0xFFFD; // one unit of the wide text; no ASCII letter
    return ascii_upper(static_cast<wchar_t>(c));
}

// The extension of one of the product's names as a short 8.3 name carries it: the first
// three letters after the last dot, in upper case.
std::wstring short_extension(const OwnName& own) {
    const std::wstring_view whole = own.digits == 0 ? own.head : own.tail;
    const std::size_t dot = whole.rfind(L'.');
    std::wstring extension(whole.substr(dot == std::wstring_view::npos ? whole.size() : dot + 1));
    extension.resize(std::min<std::size_t>(extension.size(), 3));
    std::transform(extension.begin(), extension.end(), extension.begin(), ascii_upper);
    return extension;
}

// The short name's base of a long name keeps at least its first two letters (Windows: six
// letters and "~1", or two letters, four hexadecimal digits and "~1" once many are taken;
// Wine: four letters, '~' and three letters of a hash).
bool may_be_short_alias(const std::wstring& upper, const OwnName& own) {
    const std::size_t dot = upper.find(L'.');
    if (dot != upper.rfind(L'.'))
        return false; // an 8.3 name has one dot at most
    const std::wstring_view base = std::wstring_view(upper).substr(0, dot);
    const std::wstring_view extension =
        dot == std::wstring::npos ? std::wstring_view() : std::wstring_view(upper).substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3 ||
        base.find(L'~') == std::wstring_view::npos)
        return false;
    const std::wstring_view head = own.head;
    return base.size() >= 2 && same_ascii_ignoring_case(base.substr(0, 2), head.substr(0, 2)) &&
           extension == short_extension(own);
}

} // namespace

std::wstring retired_uninstaller_name(unsigned long process_id) {
    for (const OwnName& own : product_own_names)
        if (own.role == OwnNameRole::retired_uninstaller)
            return own.head + std::to_wstring(process_id) + own.tail;
    return {};
}

bool is_own_name(std::wstring_view name, const OwnName& own, SameNameText same) {
    const std::wstring_view head = own.head;
    if (own.digits == 0)
        return name.size() == head.size() && same(name, head);
    const std::wstring_view tail = own.tail;
    if (name.size() <= head.size() + tail.size() ||
        name.size() > head.size() + tail.size() + static_cast<std::size_t>(own.digits) ||
        !same(name.substr(0, head.size()), head) ||
        !same(name.substr(name.size() - tail.size()), tail))
        return false;
    const std::wstring_view digits =
        name.substr(head.size(), name.size() - head.size() - tail.size());
    return std::all_of(digits.begin(), digits.end(),
                       [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

OwnNameMatch may_be_product_own_name(std::u32string_view top_name) {
    // Windows drops a name's trailing dots and spaces: "UninstallOrvelund.id. " opens the record.
    std::size_t end = top_name.size();
    while (end > 0 && (top_name[end - 1] == U'.' || top_name[end - 1] == U' '))
        --end;
    std::wstring upper;
    upper.reserve(end);
    for (std::size_t i = 0; i < end; ++i)
        upper.push_back(widely_upper(top_name[i]));
    for (const OwnName& own : product_own_names)
        if (is_own_name(upper, own, same_ascii_ignoring_case))
            return {&own, false};
    for (const OwnName& own : product_own_names)
        if (may_be_short_alias(upper, own))
            return {&own, true};
    return {};
}

OwnNameMatch product_own_entry(std::string_view entry_name, std::string* part) {
    const std::string_view first = entry_name.substr(0, entry_name.find('/'));
    if (part != nullptr)
        *part = std::string(first);
    std::u32string points;
    if (!decode_utf8(first, points))
        return {};
    return may_be_product_own_name(points);
}
