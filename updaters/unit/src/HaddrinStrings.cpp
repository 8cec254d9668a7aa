// The camera-unit updater's string table: one row per id, English and Japanese. Constant data.
#include "updaters/HaddrinStrings.h"

namespace zq::updaters::haddrin {

namespace {

// Pairs each string id with an English and a Japanese text. Strings() wraps these rows in one
// StringTable, and the rest of the updater reads its texts by id through that table. The Notice
// rows make up the start notice, and the rows whose text starts with " - " are its bullet points.
// The update-failure text carries its error code inside the string, in both languages.
constexpr StringRow kRows[] = {
    {kIdsAboutMenu, "&About Haddrin...", "バージョン情報 Haddrin(&A)..."},
    {kIdsNotNecessary, "It is not necessary to update it. Update is exited. ",
     "アップデートの必要はありません。アップデートを終了します。"},
    {kIdsFileNotOpened, "Update file does not open.\n Exits update.",
     "アップデートファイルを開けません。\n アップデートを終了します。"},
    {kIdsCompleted, "CameraHead update completed.\n", "カメラヘッドのアップデートが完了しました。\n"},
    {kIdsNotice1, "Starts update for ZQ CameraUnit. Please note the following before starting update.",
     "ZQ カメラユニットのアップデートを開始します。開始する前に次の点に注意してください。"},
    {kIdsNotice2,
     " - Please do not end update on the way, and do not operate other application. It might cause the breakdown "
     "of the PCI-board and CameraUnit.",
     " - アップデートを途中で終了したり、他のアプリケーションを操作したりしないでください。PCI ボードと"
     "カメラユニットが故障する原因になります。"},
    {kIdsNotice3, " - Please exit all Application under execution.",
     " - 実行中のアプリケーションをすべて終了してください。"},
    {kIdsNotice4, " - After complete update, it is necessary to reboot the computer.",
     " - アップデートの完了後、コンピュータを再起動する必要があります。"},
    {kIdsNotice5, "Please click [Next] to make update continue.",
     "アップデートを続けるには [次へ] をクリックしてください。"},
    {kIdsNext, "Next", "次へ"},
    {kIdsCancel, "Cancel", "キャンセル"},
    {kIdsNoZQ13, "ZQ13 Camera is not connected.", "ZQ13 カメラが接続されていません。"},
    {kIdsNoHead, "The camera head is not connected.", "カメラヘッドが接続されていません。"},
    {kIdsUpdateFailed, "Failed update.\nPlease contact support whether it updates again after reboot.\n(Error Code:06)",
     "アップデートに失敗しました。\n再起動後にもう一度アップデートするか、サポートにお問い合わせください。\n("
     "エラーコード:06)"},
};

}  // namespace

// The function-local static is built from kRows on the first call, and C++11 makes that first
// construction happen once even if calls race; every later call returns the same table.
const StringTable& Strings() {
  static const StringTable table(kRows);
  return table;
}

}  // namespace zq::updaters::haddrin
