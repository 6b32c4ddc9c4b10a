#pragma once

// File-dialog filters: pairs of texts (display name, patterns), each ended
// by a NUL, the list ended by one more NUL.
namespace System::FileFilter {

inline constexpr const wchar_t* Project = L"プロジェクトファイル (*.plp2)\0*.plp2\0すべてのファイル (*.*)\0*.*\0";
inline constexpr const wchar_t* Scene = L"シーンファイル (*.scene)\0*.scene\0すべてのファイル (*.*)\0*.*\0";
inline constexpr const wchar_t* Figure = L"SVGファイル (*.svg)\0*.svg\0すべてのファイル (*.*)\0*.*\0";
inline constexpr const wchar_t* Model = L"OBJファイル (*.obj)\0*.obj\0";
inline constexpr const wchar_t* All = L"すべてのファイル (*.*)\0*.*\0";

} // namespace System::FileFilter
