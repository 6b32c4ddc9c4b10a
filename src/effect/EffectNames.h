#pragma once

namespace Effect::EffectName {

// The registry names of the built-in effects that code outside their own
// class looks for: project files, scripts and menus know effects by these
// names, so they never change. Each effect class's Name is defined from its
// constant here.
inline constexpr const wchar_t* Movie = L"動画ファイル";
inline constexpr const wchar_t* Image = L"画像ファイル";
inline constexpr const wchar_t* Audio = L"音声ファイル";
inline constexpr const wchar_t* Model = L"モデルファイル";
inline constexpr const wchar_t* Text = L"テキスト";
inline constexpr const wchar_t* Figure = L"図形";
inline constexpr const wchar_t* Scene = L"シーン";
inline constexpr const wchar_t* FrameBuffer = L"フレームバッファ";
inline constexpr const wchar_t* PreviousObject = L"直前オブジェクト";
inline constexpr const wchar_t* VideoOutput = L"標準描画";
inline constexpr const wchar_t* AudioOutput = L"音声再生";
inline constexpr const wchar_t* MovieOutput = L"映像再生";
inline constexpr const wchar_t* SimpleOutput = L"基本出力";
inline constexpr const wchar_t* PartialFilter = L"部分フィルタ";
inline constexpr const wchar_t* GroupControl = L"グループ制御";
inline constexpr const wchar_t* GroupAudioControl = L"グループ制御(音声)";
inline constexpr const wchar_t* CameraControl = L"カメラ制御";
inline constexpr const wchar_t* TimeControl = L"時間制御(オブジェクト)";
inline constexpr const wchar_t* ExpandedColor = L"拡張色設定";
inline constexpr const wchar_t* ScriptControl = L"スクリプト制御";
inline constexpr const wchar_t* FilterObject = L"フィルタオブジェクト";

// The item of the script control effect that holds its script. The script
// always runs restricted, so none of its text, "<?" or not, is script text
// the project's trust covers.
inline constexpr const wchar_t* ScriptControlScript = L"スクリプト";

} // namespace Effect::EffectName
