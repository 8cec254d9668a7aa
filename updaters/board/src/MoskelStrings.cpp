// The board updater's string table: one row per id, English and Japanese. Constant data.
#include "updaters/MoskelStrings.h"

namespace zq::updaters::moskel {

namespace {

// Each of the 36 ids the header declares has exactly one row here, with the English text first and
// the Japanese second. Log texts for a step in progress, such as "Updates FPGA1.....", end without
// a line break, so the second step appends "Completed\r\n", or a failure text and the error name,
// on the same log line. Message texts break lines with "\n", and the error messages end with their
// code in parentheses: 01, 03, 04 or 06. The "(&A)" in the menu text marks the menu's mnemonic
// letter. kIdsCancel and kIdsLogCancel carry the same words under separate ids.
constexpr StringRow kRows[] = {
    {kIdsAboutMenu, "Version info Moskel(&A)...", "バージョン情報 Moskel(&A)..."},
    {kIdsNotice1, "Starts update for ZQ. Please note the following before starting update.",
     "ZQ のアップデートを開始します。開始する前に次の点に注意してください。"},
    {kIdsNotice2,
     " - Please do not end update on the way, and do not operate other application. It might cause the breakdown "
     "of the PCI-board and CameraHead.",
     " - アップデートを途中で終了したり、他のアプリケーションを操作したりしないでください。PCI ボードと"
     "カメラヘッドが故障する原因になります。"},
    {kIdsNotice3, " - Please exit all Application under execution.",
     " - 実行中のアプリケーションをすべて終了してください。"},
    {kIdsNotice4, " - After complete update, it is necessary to reboot the computer.",
     " - アップデートの完了後、コンピュータを再起動する必要があります。"},
    {kIdsNotice5, "Please click [Next] to make update continue.",
     "アップデートを続けるには [次へ] をクリックしてください。"},
    {kIdsCompletedMessage, "ZQ update completed.\nPlease reboot the computer to make update effective.",
     "ZQ のアップデートが完了しました。\nアップデートを有効にするにはコンピュータを再起動してください。"},
    {kIdsInstalledVersion, "installed version", "現在のバージョン"},
    {kIdsFileVersion, "version of update file", "アップデートファイルのバージョン"},
    {kIdsDuration, "Update takes about ", "アップデートの所要時間は約 "},
    {kIdsReady, "Please click [Start] to make update start.",
     "アップデートを始めるには [開始] をクリックしてください。"},
    {kIdsUpdating, "It is updating. Please do not turn off power.", "アップデート中です。電源を切らないでください。"},
    {kIdsSelectText, "Please select updated the PCI-board.", "アップデートする PCI ボードを選択してください。"},
    {kIdsCanceled, "Update is canceled.", "アップデートは中止されました。"},
    {kIdsNext, "Next", "次へ"},
    {kIdsCancel, "Cancel", "キャンセル"},
    {kIdsStart, "Start", "開始"},
    {kIdsNoBoard, "PCI-board does not insert, or PCI-board is not recognized. \nUpdate is exited.\n(Error Code:01)",
     "PCI ボードが挿入されていないか、認識されていません。\nアップデートを終了します。\n(エラーコード:01)"},
    {kIdsFileNotOpened, "Update file does not open.\n Exits update.\n(Error Code:03)",
     "アップデートファイルを開けません。\n アップデートを終了します。\n(エラーコード:03)"},
    {kIdsFileWrong, "Update file is wrong. Exits update.\n(Error Code:04)",
     "アップデートファイルが正しくありません。アップデートを終了します。\n(エラーコード:04)"},
    {kIdsOlderVersion, "Version that will update from now becomes the one older than now version.",
     "これから書き込むバージョンは現在のバージョンより古くなります。"},
    {kIdsUpdateFailed, "Failed update.\nPlease contact support whether it updates again after reboot.\n(Error Code:06)",
     "アップデートに失敗しました。\n再起動後にもう一度アップデートするか、サポートにお問い合わせください。\n("
     "エラーコード:06)"},
    {kIdsNotNecessary, "It is not necessary to update it. Update is exited. ",
     "アップデートの必要はありません。アップデートを終了します。"},
    {kIdsLogCompleted, "Completed\r\n", "完了\r\n"},
    {kIdsLogInitializing, "Initializing.....", "初期化中....."},
    {kIdsLogChecking, "Checking the file.....", "ファイルを確認中....."},
    {kIdsLogOpening, "Opens the file.....", "ファイルを開いています....."},
    {kIdsLogFpga1, "Updates FPGA1.....", "FPGA1 をアップデート中....."},
    {kIdsLogFpga2, "Updates FPGA2.....", "FPGA2 をアップデート中....."},
    {kIdsLogCnt, "Updates CNT.....", "CNT をアップデート中....."},
    {kIdsLogFailure, "Failuer.", "失敗しました。"},
    {kIdsLogCancel, "Cancel", "キャンセル"},
    {kIdsLogLdr, "Updates LDR.....", "LDR をアップデート中....."},
    {kIdsLogEdip1, "Updates EDIP1...", "EDIP1 をアップデート中..."},
    {kIdsLogEdip2, "Updates EDIP2...", "EDIP2 をアップデート中..."},
    {kIdsSelectCaption, "Select the PCI-board", "PCI ボードの選択"},
};

}  // namespace

// Returns the same table on every call. The function-local static is built from kRows on the first
// call. C++ runs that construction once even when several threads make the first call together,
// which is why the header lets any thread call it.
const StringTable& Strings() {
  // kRows is a constexpr array with static storage duration. Its rows, and the literals they point
  // to, outlive every use of the table whether the table copies them or refers to them.
  static const StringTable table(kRows);
  return table;
}

}  // namespace zq::updaters::moskel
