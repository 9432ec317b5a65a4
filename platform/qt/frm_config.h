// frmConfig, the settings dialog: five frames of options and the Update and
// Back buttons. Modeless, without a close box: only its buttons (or Enter
// and Esc) close it.
#pragma once

#include <QGroupBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>

#include <array>

#include "platform/form_actions.h"
#include "platform/qt/desktop_form.h"
#include "platform/qt/form_window.h"
#include "settings/config_options.h"

namespace kelvo {

class FrmConfig final : public DesktopForm {
public:
    explicit FrmConfig(FormActions& actions);

    QWidget& Window() override { return window_; }
    void Load() override;

    void cmdUpdate_Click();
    void cmdClose_Click();

    // The options as they are selected now.
    ConfigSelection Selection() const;

    QPushButton& cmdUpdate() { return cmdUpdate_; }
    QPushButton& cmdClose() { return cmdClose_; }
    QGroupBox& Frame(std::size_t group) { return frames_[group]; }
    QRadioButton& Option(std::size_t group, std::size_t option) { return options_[FirstOption(group) + option]; }

private:
    class OptionStyle final : public QProxyStyle {
    public:
        int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* returned) const override;
    };
    // A frame whose access key goes to its selected option, as the
    // keyboard expects of a group of options.
    class OptionFrame final : public QGroupBox {
    protected:
        bool event(QEvent* e) override;
    };

    // Only the selected option of a group is a Tab stop; the arrow keys
    // move within the group.
    void FollowSelection(std::size_t group);

    static std::size_t FirstOption(std::size_t group);

    FormActions& actions_;
    OptionStyle optionStyle_;  // outlives the options that use it
    FormWindow window_;
    QPushButton cmdUpdate_;
    QPushButton cmdClose_;
    std::array<OptionFrame, kSettingCount> frames_;
    std::array<QRadioButton, kSettingChoiceCount> options_;  // group by group
};

}  // namespace kelvo
