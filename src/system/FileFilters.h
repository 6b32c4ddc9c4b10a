#pragma once

// File-dialog filters: pairs of texts (display name, patterns), each ended
// by a NUL, the list ended by one more NUL.
namespace System::FileFilter {

inline constexpr const wchar_t* Project = L"ProjectFile (*.plp2)\0*.plp2\0AllFile (*.*)\0*.*\0";
inline constexpr const wchar_t* Scene = L"SceneFile (*.scene)\0*.scene\0AllFile (*.*)\0*.*\0";
inline constexpr const wchar_t* Figure = L"SvgFile (*.svg)\0*.svg\0AllFile (*.*)\0*.*\0";
inline constexpr const wchar_t* Model = L"ObjFile (*.obj)\0*.obj\0";
inline constexpr const wchar_t* All = L"AllFile (*.*)\0*.*\0";

} // namespace System::FileFilter
