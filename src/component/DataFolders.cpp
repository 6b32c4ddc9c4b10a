/*
 * Holds the fixed table of folder labels and variable paths that the folder menus list, and hands
 * it out as a read-only view.
 */
#include "component/DataFolders.h"

namespace Component {

namespace {

constexpr DataFolder folders[] = {
    {L"アプリケーションデータフォルダ", L"%AppData%/"},
    {L"スクリプトフォルダ", L"%Script%/"},
    {L"プラグインフォルダ", L"%Plugin%/"},
    {L"図形ファイルフォルダ", L"%Figure%/"},
    {L"遷移画像ファイルフォルダ", L"%Transition%/"},
    {L"エイリアスファイルフォルダ", L"%Alias%/"},
    {L"オブジェクトプリセットフォルダ", L"%Preset%/"},
    {L"初期値・プリセットフォルダ", L"%Default%/"},
    {L"バックアップファイルフォルダ", L"%Backup%/"},
    {L"ログファイルフォルダ", L"%Log%/"},
    {L"言語ファイルフォルダ", L"%Language%/"},
};

} // namespace

std::span<const DataFolder> dataFolders()
{
    // The span points into static storage, so it stays valid.
    return folders;
}

} // namespace Component
