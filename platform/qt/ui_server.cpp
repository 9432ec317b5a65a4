/*
 * Runs the window side of the link to the resident. The socket notifier wakes Readable, which
 * passes each message to Dispatch; that opens, changes or closes windows, and answers travel back
 * through Send. Replies repeat the serial of their request, while events the user starts carry
 * serial 0. The forms call the FormActions methods at the end, most of which only send a message
 * and leave the decision to the resident. Everything runs from Qt's event loop, so no message
 * handler may block waiting for the user.
 */
#include "platform/qt/ui_server.h"

#include <QtGui/qguiapplication_platform.h>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "platform/linux/ico_decode.h"
#include "platform/pictures.h"
#include "platform/qt/dialog_forms.h"
#include "platform/qt/menu_place.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/screen_metrics.h"
#include "res/picture_data.h"
#include "tray/main_form_logic.h"

namespace kelvo {

namespace {

// Form number 0 is refused along with negative numbers and those from kFormCount up.
bool IsWindowForm(std::int32_t n) { return n > 0 && n < kFormCount; }

std::uint32_t WindowId(QWidget& window) {
    // The X window id, what the resident's foreground calls take; no
    // number elsewhere.
    if (qGuiApp->nativeInterface<QNativeInterface::QX11Application>() == nullptr) return 0;
    // winId() creates the native window if there is none yet, so a form that is loaded but not
    // shown has an id too.
    return static_cast<std::uint32_t>(window.winId());
}

}  // namespace

// Returns a null icon when the picture cannot be decoded; the windows then go without it.
QIcon ApplicationIcon() {
    IconPixels px;
    std::string error;
    if (!DecodeIco(PictureIcoBytes(kPictureApplication), px, error)) return {};
    QImage image(px.width, px.height, QImage::Format_ARGB32);
    for (int y = 0; y < px.height; ++y) {
        // Each row is fetched by scanLine because QImage decides where its rows start, while
        // px.argb is packed without gaps: in a picture 16 wide, column 3 of row 2 is element 2 *
        // 16 + 3 = 35.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < px.width; ++x)
            line[x] = px.argb[static_cast<std::size_t>(y * px.width + x)];
    }
    return QIcon(QPixmap::fromImage(image));
}

// The icon is handed to the registry before any form is registered. Hello goes last, once the
// forms and the socket handler are in place.
UiServer::UiServer(int fd) : fd_(fd), notifier_(fd, QSocketNotifier::Read), icon_(ApplicationIcon()) {
    forms_.SetWindowIcon(icon_);
    RegisterDialogForms(*this, [this](FormId form, FormFactory factory) { forms_.Register(form, std::move(factory)); });
    QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { Readable(); });
    Send(UiMessage{UiType::Hello, 0, {kUiProtocolVersion}, {}});
}

UiServer::~UiServer() = default;

// Ends the process at once with status 3, running no destructors; a resident that has gone away
// gives status 0 instead.
void UiServer::Fail(const std::string& why) {
    std::fprintf(stderr, "kelvo-ui: %s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(3);
}

void UiServer::Send(const UiMessage& m) {
    // A resident that is gone, or that does not read, takes its windows
    // with it.
    if (SendFrame(fd_, m) != SendResult::Sent) std::_Exit(0);
}

void UiServer::Readable() {
    // Keeps reading until nothing is waiting, so several messages that arrived together are
    // handled in one wake-up, in order.
    for (;;) {
        Received r = ReceiveFrame(fd_);
        switch (r.status) {
            case ReceiveStatus::Message: Dispatch(r.message); continue;
            case ReceiveStatus::Nothing: return;
            case ReceiveStatus::Closed: std::_Exit(0);
            case ReceiveStatus::Broken: Fail("a broken message from the resident: " + r.error);
        }
    }
}

void UiServer::Dispatch(const UiMessage& m) {
    // Checks the form number before it becomes a FormId. Fail does not return, so no case below
    // sees a bad one.
    const auto formOf = [&m, this](std::size_t at) {
        if (!IsWindowForm(m.numbers[at]))
            Fail(std::string(UiTypeName(m.type)) + " for no window form: " + std::to_string(m.numbers[at]));
        return static_cast<FormId>(m.numbers[at]);
    };
    switch (m.type) {
        case UiType::Ping: Send(UiMessage{UiType::Pong, m.serial, {}, {}}); return;
        case UiType::OpenForm: {
            const FormId form = formOf(0);
            // The values are stored before the form is shown or loaded, because a form's Load
            // reads them back through Values().
            values_.logFile = m.texts[0];
            values_.logMemo = m.texts[1];
            // The first two numbers are the form and the show flag, so option 3 comes from
            // numbers[5].
            for (std::size_t g = 0; g < kSettingCount; ++g)
                values_.options[g] = m.numbers[2 + g];
            if (m.numbers[1] != 0) {
                forms_.Show(form, false);
            } else {
                forms_.Load(form);
            }
            if (DesktopForm* f = forms_.Form(form))
                Send(UiMessage{UiType::FormMade,
                               m.serial,
                               {static_cast<std::int32_t>(form), static_cast<std::int32_t>(WindowId(f->Window()))},
                               {}});
            return;
        }
        case UiType::HideForm: forms_.Hide(formOf(0)); return;
        case UiType::CloseForm: forms_.Unload(formOf(0), kUnloadReasonFormCode); return;
        case UiType::ActivateForm:
            if (DesktopForm* f = forms_.Form(formOf(0))) f->Window().activateWindow();
            return;
        case UiType::RaiseForm:
            if (DesktopForm* f = forms_.Form(formOf(0))) f->Window().raise();
            return;
        case UiType::MessageBox: {
            // Not exec(): the box waits without holding up the messages
            // behind it, a second box among them.
            QMessageBox* box = MakeMessageBox(Utf8(m.texts[0]), m.numbers[0], Utf8(m.texts[1]), icon_).release();
            // The box was released from its unique_ptr, so from here on it deletes itself when it
            // closes.
            box->setAttribute(Qt::WA_DeleteOnClose);
            // Copied because m is gone by the time the user answers.
            const std::uint32_t serial = m.serial;
            QObject::connect(box, &QMessageBox::finished, this, [this, box, serial] {
                Send(UiMessage{UiType::Answer, serial, {ButtonPressed(*box)}, {}});
            });
            box->open();
            return;
        }
        case UiType::ShowHelp:
            help_.ShowContents(m.texts[0], m.texts[1]);
            // Quit destroys the browser, so a new one needs the filter again. Installing it twice
            // on the same browser does not make it run twice.
            help_.Browser()->installEventFilter(this);
            return;
        case UiType::QuitHelp:
            // Closing the browser hides it, which eventFilter would otherwise report as the user
            // closing help.
            quittingHelp_ = true;
            help_.Quit();
            quittingHelp_ = false;
            return;
        case UiType::ShowMenu:
            ShowMenu(m.serial, m.numbers[0], QRect(m.numbers[1], m.numbers[2], m.numbers[3], m.numbers[4]));
            return;
        case UiType::CloseMenu:
            // Closing runs the aboutToHide handler, so the waiting request is still answered, with
            // -1 if nothing was chosen.
            if (menu_) menu_->close();
            return;
        case UiType::ShowTip: QToolTip::showText(QPoint(m.numbers[0], m.numbers[1]), Utf8(m.texts[0])); return;
        case UiType::HideTip: QToolTip::hideText(); return;
        case UiType::RaiseMessageBox: RaiseOpenMessageBox(); return;
        case UiType::Leave: std::_Exit(0);
        default: Fail(std::string("a message the resident does not send: ") + UiTypeName(m.type));
    }
}

// Reports help as closed when its window hides for a reason other than Quit. The event is only
// watched and goes on to the browser as usual.
bool UiServer::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Hide && help_.Browser() == watched && !quittingHelp_)
        Send(UiMessage{UiType::HelpClosed, 0, {}, {}});
    return QObject::eventFilter(watched, e);
}

// Opens the icon's menu and returns at once; the choice follows later as MenuChosen. The menu is
// built on the first call and reused. A menuSerial_ of 0 means no menu is waiting, so a request
// needs a nonzero serial to get its answer.
void UiServer::ShowMenu(std::uint32_t serial, std::int32_t checks, const QRect& anchor) {
    if (!menu_) {
        menu_ = std::make_unique<QMenu>(Utf8(kMenuCaption));
        for (std::size_t i = 0; i < kMenuEntries.size(); ++i) {
            QAction* item = menu_->addAction(Utf8(kMenuEntries[i].caption));
            item->setObjectName(QString::fromLatin1(kMenuEntries[i].name));
            QObject::connect(item, &QAction::triggered, this, [this, i] { menuChosen_ = static_cast<int>(i); });
        }
        // A press outside the menu closes it and goes no further: not to
        // the tray icon, where it would open the menu again.
        menu_->setAttribute(Qt::WA_NoMouseReplay);
        menu_->setWindowIcon(icon_);
        // The item is triggered after the menu hides: the answer goes once
        // both have happened.
        QObject::connect(menu_.get(), &QMenu::aboutToHide, this, [this] {
            QTimer::singleShot(0, this, [this] {
                if (menuSerial_ == 0) return;
                const std::uint32_t answered = menuSerial_;
                // Cleared before the answer is sent, so one request gets one answer and the next
                // ShowMenu is accepted.
                menuSerial_ = 0;
                Send(UiMessage{UiType::MenuChosen, answered, {menuChosen_}, {}});
            });
        });
    }
    if (menuSerial_ != 0) return;  // one menu at a time: the resident asks again
    // A message box is modal: while one is up, a press on the icon brings it
    // to the front instead of opening the menu, and the menu closes at once
    // with nothing chosen.
    if (RaiseOpenMessageBox()) {
        Send(UiMessage{UiType::MenuChosen, serial, {-1}, {}});
        return;
    }
    // Every window from now on opens on the monitor of the icons.
    SetFormAnchor({anchor.center().x(), anchor.center().y()});
    // Bit i of checks belongs to entry i: a value of 5, binary 101, ticks entries 0 and 2 and
    // clears the others.
    const QList<QAction*> items = menu_->actions();
    for (int i = 0; i < items.size(); ++i) {
        // Only a checked item is checkable: an unchecked checkable item
        // would show an empty box.
        const bool checked = (checks >> i & 1) != 0;
        items[i]->setCheckable(checked);
        items[i]->setChecked(checked);
    }
    menuSerial_ = serial;
    // Forgets the previous choice; without this, closing the menu unused would report the old
    // entry again.
    menuChosen_ = -1;
    const QScreen* on = QGuiApplication::screenAt(anchor.center());
    if (!on) on = QGuiApplication::primaryScreen();
    // Applies the style and font before sizeHint is read, so the first opening is placed by the
    // menu's real size.
    menu_->ensurePolished();
    const QPoint at = on ? MenuPlace(anchor, menu_->sizeHint(), on->geometry()) : anchor.topLeft();
    menu_->popup(at);
}

ScreenMetrics UiServer::Screen() { return FormScreenMetrics(); }

// Opens the form here without telling the resident, so its Load sees the values from the last
// OpenForm.
void UiServer::Show(FormId form) { forms_.Show(form, false); }

void UiServer::Start(std::string_view file, std::string_view memo) {
    Send(UiMessage{UiType::FormStart, 0, {}, {std::string(file), std::string(memo)}});
}

void UiServer::Update(const ConfigSelection& selection) {
    Send(UiMessage{UiType::FormUpdate, 0, {selection.begin(), selection.end()}, {}});
}

// Only asks: the form stays open until a CloseForm message unloads it.
void UiServer::Close(FormId form) { Send(UiMessage{UiType::FormClose, 0, {static_cast<std::int32_t>(form)}, {}}); }

void UiServer::Raise(FormId form) { Send(UiMessage{UiType::FormRaise, 0, {static_cast<std::int32_t>(form)}, {}}); }

}  // namespace kelvo
