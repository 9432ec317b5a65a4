#include "platform/qt/frm_config.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <algorithm>

#include "platform/qt/qt_text.h"

namespace kelvo {

int FrmConfig::OptionStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    // The options are as narrow as the design made them ("10%" in 615
    // twips): a small gap after the indicator keeps the captions whole.
    if (metric == PM_RadioButtonLabelSpacing) return 2;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int FrmConfig::OptionStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                      QStyleHintReturn* returned) const {
    // The frame's line runs through the middle of its caption, so the
    // options' row, placed just below the caption, sits inside the frame.
    if (hint == SH_GroupBox_TextLabelVerticalAlignment) return Qt::AlignVCenter;
    return QProxyStyle::styleHint(hint, option, widget, returned);
}

namespace {

// The design puts each row of options 240 twips below the frame's top, and
// the caption, in the forms' font, can reach lower than that: the row goes
// just below the caption, as tall as its options need, and stays above the
// frame's bottom line.
void LayOptionsInside(QGroupBox& frame) {
    QStyleOptionGroupBox option;
    option.initFrom(&frame);
    option.text = frame.title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect label = frame.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &frame);
    const int lowest = frame.height() - 2;  // above the bottom line
    for (QRadioButton* button : frame.findChildren<QRadioButton*>()) {
        QRect r = button->geometry();
        const int indicator = button->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, button);
        const int height = std::max({r.height(), button->fontMetrics().height(), indicator});
        const int top = std::min(std::max(r.top(), label.bottom() + 1), lowest - height + 1);
        r.setTop(top);
        r.setHeight(std::min(height, lowest - top + 1));
        button->setGeometry(r);
    }
}

}  // namespace

bool FrmConfig::OptionFrame::event(QEvent* e) {
    if (e->type() == QEvent::Shortcut) {
        for (QRadioButton* option : findChildren<QRadioButton*>()) {
            if (option->isChecked()) {
                option->setFocus(Qt::ShortcutFocusReason);
                return true;
            }
        }
    }
    return QGroupBox::event(e);
}

void FrmConfig::FollowSelection(std::size_t group) {
    for (int o = 0; o < kSettings[group].choiceCount; ++o) {
        QRadioButton& option = Option(group, static_cast<std::size_t>(o));
        option.setFocusPolicy(option.isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

std::size_t FrmConfig::FirstOption(std::size_t group) {
    std::size_t first = 0;
    for (std::size_t g = 0; g < group; ++g)
        first += static_cast<std::size_t>(kSettings[g].choiceCount);
    return first;
}

FrmConfig::FrmConfig(FormActions& actions)
    : actions_(actions),
      // No control box: a title and nothing else.
      window_(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      cmdUpdate_(&window_),
      cmdClose_(&window_) {
    const ScreenMetrics screen = actions_.Screen();
    window_.SetUp("frmConfig", kConfigCaption, kConfigClientWidth, kConfigClientHeight, screen);

    for (const auto& [button, control] :
         {std::pair{&cmdUpdate_, &kConfigUpdate}, std::pair{&cmdClose_, &kConfigClose}}) {
        button->setObjectName(QString::fromLatin1(control->name));
        button->setText(Utf8(control->caption));
        PlaceControl(*button, control->place, screen);
    }
    cmdUpdate_.setDefault(true);

    QWidget* previous = &cmdClose_;
    QWidget::setTabOrder(&cmdUpdate_, &cmdClose_);
    for (std::size_t g = 0; g < kSettings.size(); ++g) {
        const Setting& group = kSettings[g];
        QGroupBox& frame = frames_[g];
        frame.setParent(&window_);
        frame.setObjectName(QString::fromLatin1(group.frame));
        frame.setTitle(Utf8(group.caption));  // the & marks its access key
        frame.setFocusPolicy(Qt::NoFocus);
        frame.setStyle(&optionStyle_);
        PlaceControl(frame, group.place, screen);
        for (int o = 0; o < group.choiceCount; ++o) {
            const SettingChoice& choice = group.choices[static_cast<std::size_t>(o)];
            QRadioButton& option = Option(g, static_cast<std::size_t>(o));
            // Options of one frame exclude each other.
            option.setParent(&frame);
            option.setStyle(&optionStyle_);
            option.setObjectName(QString::fromLatin1(choice.name));
            option.setText(Utf8(choice.caption));
            PlaceControl(option, choice.place, screen);
            QWidget::setTabOrder(previous, &option);
            previous = &option;
            QObject::connect(&option, &QRadioButton::toggled, [this, g] { FollowSelection(g); });
        }
        LayOptionsInside(frame);
    }

    QObject::connect(&cmdUpdate_, &QPushButton::clicked, [this] { cmdUpdate_Click(); });
    QObject::connect(&cmdClose_, &QPushButton::clicked, [this] { cmdClose_Click(); });
    // Esc presses Back. The form has no close box, so a close from outside
    // is refused, unless the window manager draws one anyway: then that
    // box, which the user sees, acts as Back rather than doing nothing.
    window_.onEscape = [this] { cmdClose_.click(); };
    window_.onCloseRequest = [this] {
        if (FrameHasCloseBox(window_)) cmdClose_.click();
    };
}

void FrmConfig::Load() {
    const ScreenMetrics screen = actions_.Screen();
    window_.PlaceByOuterSize(
        [screen](double outerWidth, double outerHeight) { return CentredOnScreen(screen, outerWidth, outerHeight); },
        screen);
    const ConfigSelection selection = actions_.Values().options;
    for (std::size_t g = 0; g < kSettings.size(); ++g)
        Option(g, static_cast<std::size_t>(selection[g])).setChecked(true);
    PrepareFixedFrame(window_, /*closeBox=*/false);
    cmdUpdate_.setFocus();
}

ConfigSelection FrmConfig::Selection() const {
    ConfigSelection selection{};
    for (std::size_t g = 0; g < kSettings.size(); ++g) {
        selection[g] = -1;  // none: ApplySelection takes the last option
        for (int o = 0; o < kSettings[g].choiceCount; ++o)
            if (options_[FirstOption(g) + static_cast<std::size_t>(o)].isChecked()) selection[g] = o;
    }
    return selection;
}

void FrmConfig::cmdUpdate_Click() { actions_.Update(Selection()); }

void FrmConfig::cmdClose_Click() { actions_.Close(FormId::frmConfig); }

}  // namespace kelvo
