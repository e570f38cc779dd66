// SPDX-License-Identifier: GPL-3.0-or-later
// Texts the main window shows: captions and messages in the operator's language.
#pragma once

namespace pm::ui::texts {

// The version (core/version.h) follows directly: "(Ver3.40)".
inline constexpr const char* kTitle = "Pulsemeter ";

// The four tab captions read, in this order, "main panel", "log display", "detail data display"
// and "encoder".
inline constexpr const char* kTabMain = "メーンパネル";
inline constexpr const char* kTabLog = "ログ表示";
inline constexpr const char* kTabDetail = "詳細データ表示";
inline constexpr const char* kTabEncoder = "エンコーダ";

inline constexpr const char* kResultCopy = "結果コピー";
// Reads "no fixed rows"; the tips below ask the operator to tick it before copying.
inline constexpr const char* kFixGridOff = "固定行なし";
// Tells the operator to open a spreadsheet or the like and paste there.
inline constexpr const char* kResultCopyTip = "Excelなどを開いてペーストして下さい｡";
// The three tips differ in what is to be copied: the log, the detail data or the encoder results.
inline constexpr const char* kFixGridOffTipLog = "ログをコピーする場合にレして下さい｡";
inline constexpr const char* kFixGridOffTipDetail = "詳細データをコピーする場合にレして下さい｡";
inline constexpr const char* kFixGridOffTipEncoder = "エンコーダの結果をコピーする場合にレして下さい｡";
// Says that the results are now on the clipboard; the title that goes with it reads
// "confirmation".
inline constexpr const char* kCopiedMessage = "計算結果をクリップボードにコピーしました｡";
inline constexpr const char* kCopiedTitle = "確認";
inline constexpr const char* kCopyFailed = "Failed to copy to the clipboard.";

inline constexpr const char* kInputFileTitle = "Select Input data file.";
inline constexpr const char* kInputFileFilter = "*.csv";
inline constexpr const char* kInputFileDebugName = "C1Trace_pulse_00010.csv";
inline constexpr const char* kInputFileCanceled = "Input from File canceled.";
inline constexpr const char* kBusy = "An acquisition is running: wait for it to end or press Stop.";
inline constexpr const char* kNoAcquisition =
    "Input from DSO is not available in this build: no acquisition sequence is installed.";
// Starts with a colon, so the name of the function concerned has to be put in front.
inline constexpr const char* kNotAvailable = ": not available in this build.";

inline constexpr const char* kCaptionHysteresis = "Hysteresis";

inline constexpr const char* kDataFolderTitle = "Data Folder";
// "it" is the data folder, so a text that names the folder has to come first.
inline constexpr const char* kDataFolderUnusable =
    "Test results, detail data and settings cannot be saved until it is usable.";
inline constexpr const char* kResumeTitle = "Settings";

}  // namespace pm::ui::texts
