/*
 * Runs the dialog that asks for a log file name and a memo before logging starts. Load fills the
 * two edit boxes from the engine's state, and nothing typed is read back until the Start button is
 * clicked. Command then takes both texts through Text and hands them to StartFromDialog, while
 * Cancel unloads the form without reading them. Command also answers a box gaining the focus, by
 * selecting its text through GotFocus.
 */
#include "platform/win32/frm_start.h"

#include "core/monitor.h"
#include "platform/win32/win32_text.h"

namespace kelvo::win32 {

FrmStart::FrmStart(Engine& engine, ::HWND owner)
    // Fixed dialog border with a close box; owned, so no task-bar button.
    : Win32Form(kStartCaption, WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, kStartClientWidth,
                kStartClientHeight, owner, engine.platform.Screen()),
      engine_(engine) {
    // Created in tab order.
    AddControl(L"STATIC", kStartLblFile.caption, SS_CENTER | SS_CENTERIMAGE | WS_BORDER, kStartLblFile.place, -1);
    // ES_AUTOHSCROLL lets the line scroll sideways, so a name longer than the box can still be
    // typed.
    PasteAsOneLine(AddControl(L"EDIT", kStartTxtFile.caption, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL,
                              kStartTxtFile.place, kTxtFileId));
    AddControl(L"STATIC", kStartLblMemo.caption, SS_CENTER | SS_CENTERIMAGE | WS_BORDER, kStartLblMemo.place, -1);
    PasteAsOneLine(AddControl(L"EDIT", kStartTxtMemo.caption, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL,
                              kStartTxtMemo.place, kTxtMemoId));
    AddControl(L"BUTTON", kStartCmdCancel.caption, WS_TABSTOP | BS_PUSHBUTTON, kStartCmdCancel.place, IDCANCEL);
    AddControl(L"BUTTON", kStartCmdStart.caption, WS_TABSTOP | BS_DEFPUSHBUTTON, kStartCmdStart.place, IDOK);
}

// The boxes are filled and their carets put at 0 before the focus moves. GotFocus selects from the
// caret onwards, so this order makes the whole file name selected and typing replaces it.
void FrmStart::Load() {
    const TwipsPoint at = CentredOnScreen(engine_.platform.Screen(), OuterWidthTwips(), OuterHeightTwips());
    MoveTo(at.left, at.top);
    ::SetDlgItemTextW(Window(), kTxtFileId, Wide(engine_.state.LogFile).c_str());
    ::SetDlgItemTextW(Window(), kTxtMemoId, Wide(engine_.state.LogMemo).c_str());
    // The file name box has the focus when the dialog opens.
    ::SendMessageW(::GetDlgItem(Window(), kTxtFileId), EM_SETSEL, 0, 0);
    ::SendMessageW(::GetDlgItem(Window(), kTxtMemoId), EM_SETSEL, 0, 0);
    ::SetFocus(::GetDlgItem(Window(), kTxtFileId));
}

void FrmStart::QueryUnload(int) {}

std::string FrmStart::Text(int box) const {
    ::HWND edit = ::GetDlgItem(Window(), box);
    // One character more than the length, because GetWindowTextW also writes a terminating null.
    // For "log" the buffer holds 4, n is 3, and the resize drops the null; an empty box gives n =
    // 0 and an empty string.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
    const int n = ::GetWindowTextW(edit, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(n));
    return Utf8(text);
}

void FrmStart::GotFocus(int box) {
    // The selection runs from where it starts over the length of the text;
    // with the caret at the start, the whole text is selected.
    ::HWND edit = ::GetDlgItem(Window(), box);
    DWORD start = 0;
    ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    // The length is added to the start, not used as the end. With the selection starting at 2 in a
    // text of 5 the range is 2 to 7, which reaches past the end and so covers the rest of the
    // text.
    const int length = ::GetWindowTextLengthW(edit);
    ::SendMessageW(edit, EM_SETSEL, start, start + static_cast<DWORD>(length));
}

void FrmStart::Command(int id, int notification) {
    if ((id == kTxtFileId || id == kTxtMemoId) && notification == EN_SETFOCUS) {
        GotFocus(id);
        return;
    }
    if (notification != BN_CLICKED) return;
    if (id == IDOK) StartFromDialog(engine_, Text(kTxtFileId), Text(kTxtMemoId));
    if (id == IDCANCEL) engine_.platform.UnloadForm(FormId::frmStart);
}

}  // namespace kelvo::win32
