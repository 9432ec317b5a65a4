// The UI process's side of the link to the resident program: it reads the
// resident's messages from the socket, holds every window they ask for
// (the forms, message boxes, help, the menu, tips) and sends back what the
// user does in them. The forms act through it (FormActions), so what they
// do runs in the resident with the engine. docs/ui-protocol.md has the
// messages.
#pragma once

#include <QIcon>
#include <QObject>
#include <QSocketNotifier>

#include <cstdint>
#include <memory>

#include "platform/desktop/ui_protocol.h"
#include "platform/form_actions.h"
#include "platform/qt/form_registry.h"
#include "platform/qt/help_window.h"

class QMenu;
class QAction;

namespace kelvo {

class UiServer final : public QObject, public FormActions {
public:
    // fd: this process's end of the socket pair.
    explicit UiServer(int fd);
    ~UiServer() override;

    // FormActions
    ScreenMetrics Screen() override;
    FormValues Values() override { return values_; }
    void Show(FormId form) override;
    void Start(std::string_view file, std::string_view memo) override;
    void Update(const ConfigSelection& selection) override;
    void Close(FormId form) override;
    void Raise(FormId form) override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Readable();
    void Dispatch(const UiMessage& m);
    void Send(const UiMessage& m);
    void ShowMenu(std::uint32_t serial, std::int32_t checks, const QRect& anchor);
    [[noreturn]] void Fail(const std::string& why);

    int fd_;
    QSocketNotifier notifier_;
    QIcon icon_;
    FormRegistry forms_;
    FormValues values_;
    HelpWindow help_;
    bool quittingHelp_ = false;
    std::unique_ptr<QMenu> menu_;
    std::uint32_t menuSerial_ = 0;
    int menuChosen_ = -1;
};

// The program's own icon, for the windows' title bars.
QIcon ApplicationIcon();

}  // namespace kelvo
