/*
 * Carries out the engine's platform calls with Win32: forms, tray icons, message boxes, sounds,
 * help, power status and settings. Handles and records are translated between the engine's types
 * and the system's, and text goes through the ANSI calls only when the system's code page matches
 * the engine's. A form is built from its registered factory by LoadForm, sits in its slot while
 * loaded, and is moved to unloaded_ by UnloadFormFor. Run dispatches the messages and destroys
 * those parked forms between two of them. shownIcons_ keeps the tray icons' state, so that they
 * can be added again.
 */
#include "platform/win32/win32_platform.h"

#include <mmsystem.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "platform/os_files.h"
#include "platform/win32/message_box.h"
#include "platform/win32/win32_text.h"
#include "tray/tray_icons.h"

namespace kelvo::win32 {

namespace {

std::string ModulePath() {
    char path[MAX_PATH * 2];
    const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
    // n leaves out the terminating null and is 0 on failure, which gives an empty path.
    return std::string(path, n);
}

// "C:\Apps\tool.exe" gives "tool". Just the last extension goes, so "a.b.exe" gives "a.b", and a
// name whose one dot comes first is kept whole.
std::string BaseNameWithoutExtension(const std::string& path) {
    const std::size_t slash = os::LastPathSeparator(path);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// Title, version numbers and legal notice from the program's version resource.
AppInfo ReadVersionResource(const std::string& exePath) {
    // The defaults are set first, because each early return below hands back what has been filled
    // in so far.
    AppInfo app;
    app.exeName = BaseNameWithoutExtension(exePath);
    app.title = "Kelvo";
    app.helpFile = "KELVO.HLP";
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(exePath.c_str(), &ignored);
    if (size == 0) return app;
    std::vector<char> block(size);
    if (!::GetFileVersionInfoA(exePath.c_str(), 0, size, block.data())) return app;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (::VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr) {
        app.major = HIWORD(fixed->dwFileVersionMS);
        app.minor = LOWORD(fixed->dwFileVersionMS);
        app.revision = LOWORD(fixed->dwFileVersionLS);
    }
    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    if (!::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                          &length) ||
        length < sizeof(Translation))
        return app;
    // Looks up a string under the first translation listed. Language 0x0411 with code page 0x04B0
    // makes the key \StringFileInfo\041104b0\ProductName. The value found points into block, so it
    // is copied out as UTF-8; a missing one gives an empty string.
    auto text = [&](const char* key) -> std::string {
        wchar_t query[96];
        std::swprintf(query, 96, L"\\StringFileInfo\\%04x%04x\\%hs", translation->language, translation->codePage, key);
        wchar_t* value = nullptr;
        UINT chars = 0;
        if (!::VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&value), &chars) || value == nullptr)
            return {};
        // The count may include the terminating null, which must not become part of the string: 6
        // units ending in a null give 5 characters.
        return Utf8(std::wstring_view(value, chars > 0 && value[chars - 1] == 0 ? chars - 1 : chars));
    };
    const std::string product = text("ProductName");
    if (!product.empty()) app.title = product;
    app.legalCopyright = text("LegalCopyright");
    return app;
}

// There are 1440 twips to the inch, so 96 dots per inch give 15 twips per pixel and a width of
// 1920 pixels gives 28800 twips. A resolution that cannot be read counts as 96, which also keeps
// the division away from zero.
ScreenMetrics ReadScreen() {
    ScreenMetrics m;
    HDC screen = ::GetDC(nullptr);
    const int dpiX = ::GetDeviceCaps(screen, LOGPIXELSX);
    const int dpiY = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    m.twipsPerPixelX = 1440.0 / (dpiX > 0 ? dpiX : 96);
    m.twipsPerPixelY = 1440.0 / (dpiY > 0 ? dpiY : 96);
    m.widthTwips = ::GetSystemMetrics(SM_CXSCREEN) * m.twipsPerPixelX;
    m.heightTwips = ::GetSystemMetrics(SM_CYSCREEN) * m.twipsPerPixelY;
    return m;
}

// Without an application data folder the answer is a relative path, and the settings go under the
// current folder.
std::string SettingsDirectory() {
    char appData[MAX_PATH];
    if (::SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, appData) != S_OK)
        return "Kelvo";
    return std::string(appData) + "\\Kelvo";
}

// No console here: the debugger's output is where a developer looks.
void TellTheDebugger(const std::string& message) { ::OutputDebugStringA((message + "\n").c_str()); }

// A path without a separator lies in the current folder, hence ".".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = os::LastPathSeparator(path);
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

// Windows keeps handles meaningful within 32 bits, so FromEngine can rebuild the same handle from
// the low half.
kelvo::HWND ToEngine(::HWND window) { return static_cast<kelvo::HWND>(reinterpret_cast<std::uintptr_t>(window)); }

::HWND FromEngine(kelvo::HWND window) {
    // Sign-extended, as the system does for handles passed through 32 bits.
    return reinterpret_cast<::HWND>(static_cast<std::intptr_t>(static_cast<std::int32_t>(window)));
}

// ansiMatches_ is true in two cases: both sides use CP932, or the engine uses UTF-8 and so does
// the system. An engine on UTF-8 under system code page 1252 gives false, and text then goes
// through the UTF-16 calls.
Win32Platform::Win32Platform(CodePage ansi)
    : Platform(ansi),
      app_(ReadVersionResource(ModulePath())),
      screen_(ReadScreen()),
      exeDirectory_(FolderOf(ModulePath())),
      ansiMatches_((ansi == CodePage::Cp932) == (::GetACP() == 932) &&
                   (ansi == CodePage::Cp932 || ::GetACP() == CP_UTF8)),
      settings_(SettingsDirectory(), errors, TellTheDebugger) {
    // A file refused as too big: the user is told in a box of its own, as
    // there is no console to say it on.
    settings_.TellRefusalBy([](const std::string& message) {
        ::MessageBoxW(nullptr, Wide(message).c_str(), L"Kelvo", MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
    });
}

Win32Platform::~Win32Platform() = default;

void Win32Platform::RegisterForm(FormId form, FormFactory factory) { forms_[Index(form)].factory = std::move(factory); }

Win32Form* Win32Platform::Form(FormId form) const { return forms_[Index(form)].form.get(); }

// Empty when neither place has a plain file of that name. A folder or a link does not count, since
// KindOf reports those as other kinds.
std::string Win32Platform::DataFile(std::string_view name) const {
    // The current folder first, then beside the program, as a name without
    // a folder is found on Windows.
    const std::string plain(name);
    for (const std::string& candidate : {plain, exeDirectory_ + "\\" + plain})
        if (os::KindOf(candidate) == os::PathKind::File) return candidate;
    return {};
}

void Win32Platform::GetSystemPowerStatus(SYSTEM_POWER_STATUS& status) {
    ::SYSTEM_POWER_STATUS system{};
    if (!::GetSystemPowerStatus(&system)) {
        // When the query fails, 255 reports the line status and the charge as unknown, and the
        // other fields are 0.
        status = {};
        status.ACLineStatus = 255;
        status.BatteryLifePercent = 255;
        return;
    }
    status.ACLineStatus = system.ACLineStatus;
    status.BatteryFlag = system.BatteryFlag;
    status.BatteryLifePercent = system.BatteryLifePercent;
    status.Reserved1 = 0;
    status.BatteryLifeTime = system.BatteryLifeTime;
    status.BatteryFullLifeTime = system.BatteryFullLifeTime;
}

float Win32Platform::Timer() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    // Seconds since local midnight: 13:30:15.5 gives 48615.5. The value falls back to 0 at
    // midnight, so a span across it comes out negative. Late in the day a float resolves steps of
    // 1/128 second.
    return static_cast<float>(now.wHour * 3600 + now.wMinute * 60 + now.wSecond + now.wMilliseconds / 1000.0);
}

// The system's record of its first version, all but the tip.
template <typename Record>
Record SystemRecord(const NOTIFYICONDATA& data, const IconCache& icons, DWORD size) {
    Record record{};
    // The size tells the shell which version of the record it is given, so it has to be the first
    // version's and not sizeof.
    record.cbSize = size;
    record.hWnd = FromEngine(data.hWnd);
    record.uID = data.uID;
    record.uFlags = data.uFlags;
    record.uCallbackMessage = data.uCallbackMessage;
    record.hIcon = icons.Icon(data.hIcon);
    return record;
}

// Keeps a merged copy of each icon before passing the call on. The copy is made whatever the shell
// answers, so an icon sent while there is no taskbar is still there to be added later.
void Win32Platform::Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATA& data) {
    if (message == NIM_DELETE) {
        shownIcons_.erase(data.uID);
    } else {
        NOTIFYICONDATA& shown = shownIcons_[data.uID];
        // An add starts from a blank record, so nothing of an earlier icon with the same id is
        // left in it.
        if (message == NIM_ADD) shown = NOTIFYICONDATA{};
        // A change carries only the fields its flags name.
        shown.cbSize = data.cbSize;
        shown.hWnd = data.hWnd;
        shown.uID = data.uID;
        // Flags accumulate: an add with message and icon, followed by a change of the tip alone,
        // leaves all three set. A later NIM_ADD from this copy then restores the whole icon.
        shown.uFlags |= data.uFlags;
        if (data.uFlags & NIF_MESSAGE) shown.uCallbackMessage = data.uCallbackMessage;
        if (data.uFlags & NIF_ICON) shown.hIcon = data.hIcon;
        if (data.uFlags & NIF_TIP) std::memcpy(shown.szTip, data.szTip, sizeof shown.szTip);
    }
    SendNotify(message, data);
}

void Win32Platform::SendNotify(std::uint32_t message, const NOTIFYICONDATA& data) {
    if (AnsiMatches()) {
        NOTIFYICONDATAA record = SystemRecord<NOTIFYICONDATAA>(data, icons_, NOTIFYICONDATAA_V1_SIZE);
        std::memcpy(record.szTip, data.szTip, sizeof data.szTip);
        // A tip that fills the whole field would have no terminating null of its own.
        record.szTip[sizeof data.szTip - 1] = '\0';
        ::Shell_NotifyIconA(message, &record);
        return;
    }
    // A system code page the engine does not write: the tip goes as UTF-16.
    NOTIFYICONDATAW record = SystemRecord<NOTIFYICONDATAW>(data, icons_, NOTIFYICONDATAW_V1_SIZE);
    const std::wstring tip = Wide(FromAnsi(TipBytes(data), ansiCodePage));
    // The first version's tip holds 64 units. The record starts zeroed, so copying 63 at most
    // leaves a null at the end.
    std::wcsncpy(record.szTip, tip.c_str(), 63);
    ::Shell_NotifyIconW(message, &record);
}

void Win32Platform::PlaySoundA(std::string_view ansiName) {
    // A missing file plays the built-in chime; see sound.h for the guard.
    const std::string path = DataFile(ansiName);
    if (path.empty()) errors.Raise(err::kFileNotFound);
    const SoundOutcome outcome = sound_.Play(path);
    // Just the outcomes without any sound count as a device error; a chime played in place of the
    // file does not.
    if (outcome == SoundOutcome::Failed || outcome == SoundOutcome::Abandoned ||
        outcome == SoundOutcome::SkippedWhileStuck)
        errors.Raise(err::kDeviceIO);
}

void Win32Platform::WinHelpA(kelvo::HWND, std::string_view helpFile, std::uint32_t command, std::uint32_t) {
    if (command == HELP_QUIT) {
        help_.Quit();
        return;
    }
    // Commands other than quit and contents do nothing. DataFile may come back empty, and the bare
    // file name is passed along beside it.
    if (command == HELP_CONTENTS) help_.ShowContents(DataFile(helpFile), helpFile, screen_);
}

kelvo::HWND Win32Platform::GetForegroundWindow() { return ToEngine(::GetForegroundWindow()); }

void Win32Platform::SetForegroundWindow(kelvo::HWND window) {
    if (window != 0) ::SetForegroundWindow(FromEngine(window));
}

void Win32Platform::BringWindowToTop(kelvo::HWND window) {
    if (window != 0) ::BringWindowToTop(FromEngine(window));
}

::HWND Win32Platform::MessageBoxOwner() const {
    // The form the user is in raised it; anything else is the main form's.
    const ::HWND active = ::GetActiveWindow();
    // GetActiveWindow sees this thread's windows alone, so it is null while the user is in another
    // program. That case, a hidden form and a window that is no form all fall through to the main
    // form, or to no owner when it is not loaded.
    for (const Slot& slot : forms_)
        if (slot.form && slot.form->Window() == active && ::IsWindowVisible(active)) return active;
    const Win32Form* main = Form(FormId::frmKelvo);
    return main != nullptr ? main->Window() : nullptr;
}

int Win32Platform::MsgBox(std::string_view prompt, int style, std::string_view title) {
    // The lambda runs before ShowOwnedMessageBox returns, so capturing prompt and title by
    // reference is enough. The modal flags are added to the caller's style, not put in its place.
    return ShowOwnedMessageBox(MessageBoxOwner(), [&](::HWND owner, UINT modal) {
        const UINT flags = static_cast<UINT>(style) | modal;
        if (AnsiMatches())
            return ::MessageBoxA(owner, ToAnsi(prompt, ansiCodePage).c_str(), ToAnsi(title, ansiCodePage).c_str(),
                                 flags);
        return ::MessageBoxW(owner, Wide(prompt).c_str(), Wide(title).c_str(), flags);
    });
}

void Win32Platform::LoadForm(FormId form) {
    Slot& slot = forms_[Index(form)];
    // A second load of a loaded form changes nothing, and a form without a factory stays unloaded.
    if (slot.form != nullptr || !slot.factory) return;
    slot.form = slot.factory();
    Win32Form* f = slot.form.get();
    if (f->Window() == nullptr) {
        slot.form.reset();
        errors.Raise(err::kOutOfMemory);
        return;
    }
    // Captures the form's id rather than its pointer, as the slot may be empty by the time a
    // message arrives. The hook is set after the window exists, so messages from its creation do
    // not pass through here.
    f->onMessage = [this, form](UINT message, WPARAM, LPARAM, LRESULT& result) {
        switch (message) {
            case WM_CLOSE:
                // Handled even when the form refuses to close: the default procedure would destroy
                // the window while the form still holds its handle.
                if (Form(form) != nullptr && Form(form)->ClosesFromItsFrame())
                    UnloadFormFor(form, kUnloadReasonFormControlMenu);
                result = 0;
                return true;
            case WM_QUERYENDSESSION:
                // Whichever form receives the question, it is the main form that gets told, and
                // the answer lets the session end.
                SessionEnding();
                result = TRUE;
                return true;
            default:
                if (message == taskbarCreated_ && form == FormId::frmKelvo) {
                    // The taskbar's message reaches every top-level window, so one form answers
                    // for all and each icon is added once. SendNotify is called directly because
                    // Shell_NotifyIconA would blank the stored record on NIM_ADD while it is being
                    // read from here.
                    for (const auto& [id, shown] : shownIcons_)
                        SendNotify(NIM_ADD, shown);
                    result = 0;
                    return true;
                }
                return false;
        }
    };
    // Last, so that code in Load finds the form in its slot with the hook in place.
    f->Load();
}

void Win32Platform::ShowForm(FormId form, int) {
    LoadForm(form);
    // Looked up after loading: there may be no factory or no window, or the form may have unloaded
    // itself in Load.
    Win32Form* f = Form(form);
    if (f == nullptr) return;
    ::ShowWindow(f->Window(), SW_SHOW);
    ::SetForegroundWindow(f->Window());
}

void Win32Platform::HideForm(FormId form) {
    if (Win32Form* f = Form(form)) ::ShowWindow(f->Window(), SW_HIDE);
}

void Win32Platform::UnloadForm(FormId form) { UnloadFormFor(form, kUnloadReasonFormCode); }

// QueryUnload gives no answer, so it cannot stop the unload. Both events can unload the form
// themselves, which is why the slot is tested again after each. The slot is free on return, so the
// form can be loaded anew before the old object is destroyed; the posted WM_NULL wakes Run to do
// that even when no other message is due.
void Win32Platform::UnloadFormFor(FormId form, int reason) {
    Slot& slot = forms_[Index(form)];
    if (slot.form == nullptr) return;
    slot.form->QueryUnload(reason);
    if (slot.form == nullptr) return;  // ended meanwhile
    slot.form->Unload();
    if (slot.form == nullptr) return;
    ::ShowWindow(slot.form->Window(), SW_HIDE);
    // The form may be inside one of its own events: deleted once the loop
    // is back.
    unloaded_.push_back(std::move(slot.form));
    ::PostMessageW(nullptr, WM_NULL, 0, 0);
}

bool Win32Platform::IsFormLoaded(FormId form) { return Form(form) != nullptr; }

kelvo::HWND Win32Platform::FormHandle(FormId form) {
    const Win32Form* f = Form(form);
    return f == nullptr ? 0 : ToEngine(f->Window());
}

// Does not return, and destructors of objects still on the stack are skipped, so buffered C
// streams are written out first.
void Win32Platform::EndProgram() {
    // At once: no further events, no unload steps of other forms.
    std::fflush(nullptr);
    ::ExitProcess(0);
}

void Win32Platform::SessionEnding() {
    // The main form is asked but not unloaded, as its Unload is not run here.
    if (Win32Form* main = Form(FormId::frmKelvo)) main->QueryUnload(kUnloadReasonSystemShutdown);
}

std::string Win32Platform::GetSetting(std::string_view app, std::string_view section, std::string_view key,
                                      std::string_view absent) {
    return settings_.Get(app, section, key, absent);
}

void Win32Platform::SaveSetting(std::string_view app, std::string_view section, std::string_view key,
                                std::string_view value) {
    settings_.Save(app, section, key, value);
}

void Win32Platform::SaveSettingGroup(std::string_view app, std::string_view section,
                                     std::span<const IniEntry> entries) {
    settings_.Save(app, section, entries);
}

int Win32Platform::Run() {
    MSG message{};
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        // The previous dispatch has returned by now, so no event of a parked form is still running
        // from this loop.
        unloaded_.clear();
        ::HWND root = message.hwnd != nullptr ? ::GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        auto* form = root != nullptr ? reinterpret_cast<Win32Form*>(::GetWindowLongPtrW(root, GWLP_USERDATA)) : nullptr;
        // Windows of other classes may keep something else in their user data, so the pointer is
        // not followed until the class name has matched.
        wchar_t className[32] = {};
        if (root != nullptr) ::GetClassNameW(root, className, 32);
        const bool ours = form != nullptr && std::wcscmp(className, Win32Form::ClassName()) == 0;
        // A message the dialog manager has used, such as Tab or Esc, must not be translated and
        // dispatched again.
        if (ours && form->IsDialogLike() && ::IsDialogMessageW(root, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    // After WM_QUIT, wParam is the exit code given to PostQuitMessage.
    return static_cast<int>(message.wParam);
}

}  // namespace kelvo::win32
