#include "platform/win32/frm_config.h"

#include "core/monitor.h"

namespace kelvo::win32 {

FrmConfig::FrmConfig(Engine& engine, ::HWND owner)
    // No control box at all: a caption without the system menu.
    : Win32Form(kConfigCaption, WS_POPUP | WS_CAPTION, WS_EX_DLGMODALFRAME, kConfigClientWidth, kConfigClientHeight,
                owner, engine.platform.Screen()),
      engine_(engine) {
    // Created in tab order: the two buttons, then each group's options. A
    // frame comes just before its options, so its access key moves the
    // focus into the group.
    AddControl(L"BUTTON", kConfigUpdate.caption, WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, kConfigUpdate.place, IDOK);
    AddControl(L"BUTTON", kConfigClose.caption, WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, kConfigClose.place, IDCANCEL);
    for (std::size_t g = 0; g < kSettingCount; ++g) {
        const Setting& group = kSettings[g];
        AddControl(L"BUTTON", group.caption, BS_GROUPBOX | WS_GROUP, group.place, -1);
        for (int o = 0; o < group.choiceCount; ++o) {
            const SettingChoice& option = group.choices[static_cast<std::size_t>(o)];
            // An option's place is inside its frame.
            const TwipsRect place{group.place.left + option.place.left, group.place.top + option.place.top,
                                  option.place.width, option.place.height};
            AddControl(L"BUTTON", option.caption, WS_TABSTOP | BS_AUTORADIOBUTTON | (o == 0 ? WS_GROUP : 0), place,
                       OptionId(g, o));
        }
    }
}

void FrmConfig::Load() {
    const TwipsPoint at = CentredOnScreen(engine_.platform.Screen(), OuterWidthTwips(), OuterHeightTwips());
    MoveTo(at.left, at.top);
    const ConfigSelection selection = SelectionFromState(engine_.state);
    for (std::size_t g = 0; g < kSettingCount; ++g)
        ::CheckRadioButton(Window(), OptionId(g, 0), OptionId(g, kSettings[g].choiceCount - 1),
                           OptionId(g, selection[g]));
    // The update button has the focus when the dialog opens.
    ::SetFocus(::GetDlgItem(Window(), IDOK));
}

ConfigSelection FrmConfig::Selection() const {
    ConfigSelection selection{};
    for (std::size_t g = 0; g < kSettingCount; ++g) {
        selection[g] = -1;  // none: ApplySelection takes the last option
        for (int o = 0; o < kSettings[g].choiceCount; ++o)
            if (::IsDlgButtonChecked(Window(), OptionId(g, o)) == BST_CHECKED) selection[g] = o;
    }
    return selection;
}

void FrmConfig::Command(int id, int notification) {
    if (notification != BN_CLICKED) return;
    if (id == IDOK) UpdateSettings(engine_, Selection());
    if (id == IDCANCEL) engine_.platform.UnloadForm(FormId::frmConfig);
}

}  // namespace kelvo::win32
