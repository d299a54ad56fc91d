// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/scan_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <exception>
#include <optional>
#include <utility>

#include "app/scanner_memory.h"
#include "bitmap/bitmap.h"
#include "params/io_progress.h"
#include "scan/scan_options.h"

namespace orvandel {

namespace {

// The scanner's words for how a batch ended, as the translation tools see them; the dialog shows
// the translation of ScanEndMessage's text.
[[maybe_unused]] constexpr const char* kTranslatedScanEnds[] = {
    QT_TRANSLATE_NOOP("orvandel::TScanDialog", "The document feeder is empty."),
    QT_TRANSLATE_NOOP("orvandel::TScanDialog", "The scan was cancelled."),
    QT_TRANSLATE_NOOP("orvandel::TScanDialog", "Paper jam in the document feeder."),
    QT_TRANSLATE_NOOP("orvandel::TScanDialog", "The scanner's cover is open."),
    QT_TRANSLATE_NOOP("orvandel::TScanDialog", "The scanner is busy."),
    QT_TRANSLATE_NOOP("orvandel::TScanDialog",
                      "The scanner stopped answering (unplugged or switched off)."),
    QT_TRANSLATE_NOOP("orvandel::TScanDialog", "The scanner reported an error."),
};

// The options the settings part shows; the advanced part shows every other one.
constexpr const char* kMainOptions[] = {"resolution", "mode", "source",     "tl-x",    "tl-y",
                                        "br-x",       "br-y", "brightness", "contrast"};

// The name must equal one of kMainOptions exactly.
bool IsMainOption(const std::string& name) {
    return std::find(std::begin(kMainOptions), std::end(kMainOptions), name) !=
           std::end(kMainOptions);
}

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

// The option's title as a label text: a '&' of the device's own is no mnemonic.
QString TitleText(const im::TScanOption& option) {
    // An option without a title is shown by its name; each '&' is doubled so that a label shows it
    // instead of taking it as a shortcut mark.
    QString title = FromStd(option.Title.empty() ? option.Name : option.Title);
    return title.replace('&', "&&");
}

// " dpi", " mm", " %": what follows a number of the option.
QString UnitSuffix(im::TScanUnit unit) {
    // Pixels and bits are translated here, and microseconds written here; millimetres, dpi and
    // percent fall through to the library's symbol. No unit means no suffix.
    switch (unit) {
    case im::TScanUnit::None:
        return {};
    case im::TScanUnit::Pixel:
        return " " + TScanDialog::tr("pixels");
    case im::TScanUnit::Bit:
        return " " + TScanDialog::tr("bits");
    case im::TScanUnit::Microsecond:
        return QString::fromUtf8(" µs");
    case im::TScanUnit::Mm:
    case im::TScanUnit::Dpi:
    case im::TScanUnit::Percent:
        break;
    }
    return " " + QString::fromLatin1(im::UnitSymbol(unit));
}

// A value within 1e-9 of an integer counts as whole: 2.0000000001 is whole, 2.5 is not.
bool IsWhole(double value) { return std::abs(value - std::round(value)) < 1e-9; }

// The device's own value is compared with the device's word for each mode, colour first; a value
// matching none is shown in the device's own words.
QString ModeName(const im::TScanOption& option, const std::string& value) {
    if (im::MatchMode(option, im::TScanMode::Color) == value) { return TScanDialog::tr("Colour"); }
    if (im::MatchMode(option, im::TScanMode::Gray) == value) { return TScanDialog::tr("Gray"); }
    if (im::MatchMode(option, im::TScanMode::Lineart) == value) {
        return TScanDialog::tr("Black and white");
    }
    return FromStd(value);
}

// Both sides is tested before one side, then the flatbed; any other source keeps the device's
// word.
QString SourceName(const im::TScanOption& option, const std::string& value) {
    if (im::MatchSource(option, im::TScanSourceKind::Duplex) == value) {
        return TScanDialog::tr("Document feeder, both sides");
    }
    if (im::MatchSource(option, im::TScanSourceKind::Feeder) == value) {
        return TScanDialog::tr("Document feeder");
    }
    if (im::MatchSource(option, im::TScanSourceKind::Flatbed) == value) {
        return TScanDialog::tr("Flatbed");
    }
    return FromStd(value);
}

// A missing option, or one with no number, gives 0.
double FirstNumber(const std::vector<im::TScanOption>& options, const char* name) {
    const im::TScanOption* option = im::FindOption(options, name);
    return option != nullptr && !option->Numbers.empty() ? option->Numbers.front() : 0.0;
}

// The paper whose area the device's scan area is (the one chosen last first), else Custom.
im::TScanPaper CurrentPaper(const std::vector<im::TScanOption>& options, int chosen) {
    // The scan area's corners as the device now holds them; a missing corner reads as 0.
    const double left = FirstNumber(options, "tl-x");
    const double top = FirstNumber(options, "tl-y");
    const double right = FirstNumber(options, "br-x");
    const double bottom = FirstNumber(options, "br-y");
    // Devices move corners to their own steps: a millimetre either way is the same paper.
    const auto matches = [&](im::TScanPaper paper) {
        const std::optional<im::TScanArea> area = im::PaperArea(options, paper);
        return area && std::abs(area->Left - left) <= 1 && std::abs(area->Top - top) <= 1 &&
               std::abs(area->Right - right) <= 1 && std::abs(area->Bottom - bottom) <= 1;
    };
    // Custom, once chosen, stays Custom even when the area matches a paper, so the size fields
    // stay shown while being edited.
    if (chosen == static_cast<int>(im::TScanPaper::Custom)) { return im::TScanPaper::Custom; }
    // A choice of -1 (none since the device was opened) skips straight to the search. Without a
    // choice the first match wins: a bed exactly A4 in size shows as Whole bed unless A4 was
    // chosen.
    if (chosen >= 0 && matches(static_cast<im::TScanPaper>(chosen))) {
        return static_cast<im::TScanPaper>(chosen);
    }
    for (const im::TScanPaper paper :
         {im::TScanPaper::WholeBed, im::TScanPaper::A4, im::TScanPaper::Letter}) {
        if (matches(paper)) { return paper; }
    }
    return im::TScanPaper::Custom;
}

void Describe(QWidget* control, const QString& name, const QString& description) {
    QString plain = name;
    // Every '&' not followed by another '&' goes: "&Resolution:" becomes "Resolution:" and then,
    // without the colon, "Resolution"; "R&&D" becomes "R&D".
    plain.remove(QRegularExpression("&(?!&)"));
    if (plain.endsWith(':')) { plain.chop(1); }
    control->setAccessibleName(plain);
    control->setAccessibleDescription(description);
    // Only a control with a description gets a tooltip.
    if (!description.isEmpty()) { control->setToolTip(description); }
}

} // namespace

TScanDialog::TScanDialog(QWidget* parent, TPageSink add_page)
    : QDialog(parent), add_page_(std::move(add_page)) {
    setObjectName("scanDialog");
    setWindowTitle(tr("Scan pages"));
    // The dialog blocks its parent window only, not the whole application.
    setWindowModality(Qt::WindowModal);
    resize(560, 460);

    auto* layout = new QVBoxLayout(this);
    auto* device_row = new QHBoxLayout;
    auto* device_label = new QLabel(tr("S&canner:"), this);
    device_box_ = new QComboBox(this);
    // Long scanner labels do not widen the dialog; the box takes the row's spare width.
    device_box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    device_box_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    device_label->setBuddy(device_box_);
    search_button_ = new QPushButton(tr("Search a&gain"), this);
    // Enter presses Scan, the only default button, not this one.
    search_button_->setAutoDefault(false);
    device_row->addWidget(device_label);
    device_row->addWidget(device_box_, 1);
    device_row->addWidget(search_button_);
    layout->addLayout(device_row);

    status_label_ = new QLabel(this);
    status_label_->setWordWrap(true);
    status_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status_label_);

    auto* settings_box = new QGroupBox(tr("Settings"), this);
    auto* settings_layout = new QVBoxLayout(settings_box);
    settings_layout->setContentsMargins(0, 0, 0, 0);
    settings_part_ = new QWidget(settings_box);
    settings_layout->addWidget(settings_part_);
    layout->addWidget(settings_box);
    auto* cleanup_row = new QHBoxLayout;
    straighten_box_ = new QCheckBox(tr("Straighten pages"), this);
    black_white_box_ = new QCheckBox(tr("Text document: black and white"), this);
    cleanup_row->addWidget(straighten_box_);
    cleanup_row->addWidget(black_white_box_);
    cleanup_row->addStretch();
    layout->addLayout(cleanup_row);

    advanced_button_ = new QToolButton(this);
    advanced_button_->setText(tr("A&dvanced settings"));
    advanced_button_->setCheckable(true);
    advanced_button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advanced_button_->setArrowType(Qt::RightArrow);
    advanced_button_->setAutoRaise(true);
    // The raised tool button takes focus by Tab and by click like the other buttons.
    advanced_button_->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(advanced_button_);
    advanced_area_ = new QScrollArea(this);
    advanced_area_->setWidgetResizable(true);
    // Tab goes to the controls inside the area, not to the area itself.
    advanced_area_->setFocusPolicy(Qt::NoFocus);
    advanced_area_->setMinimumHeight(200);
    // An empty part, so the area always has a widget for ShowOptions to take back.
    advanced_area_->setWidget(new QWidget(advanced_area_));
    advanced_area_->hide();
    // The area takes the spare height when it is shown; the stretch below takes it otherwise.
    layout->addWidget(advanced_area_, 1);
    layout->addStretch();

    progress_label_ = new QLabel(this);
    progress_bar_ = new QProgressBar(this);
    progress_bar_->setRange(0, 100);
    progress_label_->hide();
    progress_bar_->hide();
    layout->addWidget(progress_label_);
    layout->addWidget(progress_bar_);

    auto* buttons = new QHBoxLayout;
    scan_button_ = new QPushButton(tr("&Scan"), this);
    scan_button_->setDefault(true);
    close_button_ = new QPushButton(tr("C&lose"), this);
    close_button_->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(scan_button_);
    buttons->addWidget(close_button_);
    layout->addLayout(buttons);

    // Each control gets a plain accessible name and a description, which is also its tooltip.
    Describe(device_box_, tr("Scanner"), tr("The scanner to scan with"));
    Describe(search_button_, search_button_->text(), tr("Look for scanners again"));
    Describe(advanced_button_, advanced_button_->text(),
             tr("Show every other setting of the scanner"));
    Describe(scan_button_, scan_button_->text(),
             tr("Scan one page from the flatbed, or every sheet in the document feeder"));
    Describe(close_button_, close_button_->text(), tr("Close the scanner dialog"));
    Describe(straighten_box_, straighten_box_->text(),
             tr("Turn every page scanned so that its lines of text are level"));
    Describe(black_white_box_, black_white_box_->text(),
             tr("Make every page scanned black and white, keeping text legible in shadows and on "
                "coloured paper"));
    Describe(progress_bar_, tr("Part of the page read"), {});
    status_label_->setAccessibleName(tr("Scanner status"));

    // filling_ is set while the code itself clears, fills or sets the box, so only a person's
    // choice opens a device from here.
    connect(device_box_, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) { OpenChosenDevice(); }
    });
    connect(search_button_, &QPushButton::clicked, this, [this] { ListDevices(); });
    connect(advanced_button_, &QToolButton::toggled, this, [this](bool shown) {
        advanced_button_->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
        advanced_area_->setVisible(shown);
    });
    connect(scan_button_, &QPushButton::clicked, this, [this] { Scan(); });
    connect(close_button_, &QPushButton::clicked, this, [this] { reject(); });

    // Shows "No scanner is open." until the search below has found and opened one.
    ShowOptions();
    ListDevices();
}

TScanDialog::~TScanDialog() {
    // A running batch is asked to stop; joining waits for the worker thread before the dialog's
    // members go.
    if (scanning_ && device_ != nullptr) { device_->Cancel(); }
    if (worker_.joinable()) { worker_.join(); }
}

const std::vector<im::TScanOption>& TScanDialog::Options() const {
    static const std::vector<im::TScanOption> kNone;
    // An empty list while no device is open.
    return device_ != nullptr ? device_->Options() : kNone;
}

QWidget* TScanDialog::OptionControl(const std::string& name) const {
    // The first control made for `name`, or null when none was.
    for (const auto& [option, control] : controls_) {
        if (option == name) { return control; }
    }
    return nullptr;
}

void TScanDialog::reject() {
    // While scanning, Close is Cancel: the batch is stopped but the dialog stays open.
    if (scanning_) {
        // The pages handed over stay; the dialog stays open to tell how the batch ended.
        if (device_ != nullptr) { device_->Cancel(); }
        progress_label_->setText(tr("Cancelling…"));
        return;
    }
    // While another job runs (searching, opening, setting), the dialog hides at once and really
    // closes once the job has ended; close_when_idle_ also keeps the controls disabled meanwhile.
    if (Busy()) {
        close_when_idle_ = true;
        hide();
        return;
    }
    QDialog::reject();
}

void TScanDialog::closeEvent(QCloseEvent* event) {
    // Closing the window while scanning cancels like the Cancel button and keeps the window.
    if (scanning_) {
        reject();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// `work` runs on the worker thread and returns what is then run on the dialog's thread; a call
// while Busy() is true is dropped, so only one job runs at a time.
void TScanDialog::StartJob(std::function<std::function<void()>()> work) {
    if (Busy()) { return; }
    SetBusy(true);
    worker_ = std::thread([this, work = std::move(work)] {
        std::function<void()> finish;
        try {
            // An exception from the job becomes a finish that ends any scan and shows the
            // exception's text as a warning.
            finish = work();
        } catch (const std::exception& error) {
            finish = [this, message = QString::fromUtf8(error.what())] {
                scanning_ = false;
                ShowStatus(message, true);
            };
        }
        // The finish is queued to the dialog's thread, and the worker thread ends right after
        // queuing it.
        QMetaObject::invokeMethod(
            this,
            [this, finish] {
                // Joined before `finish` runs: a finish may start the next job (opening the device
                // after a search), which assigns worker_ again, and assigning to a thread still
                // joinable would end the program.
                worker_.join();
                finish();
                // When the finish started another job, the controls stay disabled and a pending
                // close waits for that job too.
                if (!Busy()) {
                    SetBusy(false);
                    if (close_when_idle_) { QDialog::reject(); }
                }
            },
            Qt::QueuedConnection);
    });
}

void TScanDialog::SetBusy(bool busy) {
    // Nothing can be used while a job runs or while the dialog waits to close.
    const bool usable = !busy && !close_when_idle_;
    // The device list needs sources to choose from, and scanning needs an open device.
    device_box_->setEnabled(usable && !sources_.empty());
    search_button_->setEnabled(usable);
    settings_part_->setEnabled(usable);
    advanced_area_->setEnabled(usable);
    scan_button_->setEnabled(usable && device_ != nullptr);
    close_button_->setText(scanning_ ? tr("&Cancel") : tr("C&lose"));
    close_button_->setAccessibleName(scanning_ ? tr("Cancel") : tr("Close"));
    close_button_->setAccessibleDescription(scanning_
                                                ? tr("Stop scanning; the pages scanned are kept")
                                                : tr("Close the scanner dialog"));
    // The busy cursor is for short jobs; a scan shows its progress bar instead.
    if (busy && !scanning_) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
    progress_label_->setVisible(scanning_);
    progress_bar_->setVisible(scanning_);
    if (!busy) {
        // Tab order and focus are set again because ShowOptions may have made every option control
        // anew.
        FixTabOrder();
        // The control that had the focus before the job has been made again.
        QWidget* focus = OptionControl(focused_option_);
        // When the control that had the focus is gone or disabled, Scan takes it, else Close.
        if (focus == nullptr || !focus->isEnabled()) {
            focus = scan_button_->isEnabled() ? static_cast<QWidget*>(scan_button_)
                                              : static_cast<QWidget*>(close_button_);
        }
        // A dialog hidden to close takes no focus.
        if (isVisible()) { focus->setFocus(Qt::OtherFocusReason); }
    }
}

void TScanDialog::ShowStatus(const QString& text, bool warning) {
    status_label_->setText(text);
    // Warnings show in dark red; an empty style sheet puts the normal colour back.
    status_label_->setStyleSheet(warning ? "color: #a00000;" : "");
    // The status text is also the label's accessible description, so screen readers can read it.
    status_label_->setAccessibleDescription(text);
}

const im::TScanSource* TScanDialog::ChosenSource() const {
    const int index = device_box_->currentIndex();
    // -1 (an empty box) and any index past the sources give null.
    if (index < 0 || index >= static_cast<int>(sources_.size())) { return nullptr; }
    return &sources_[static_cast<std::size_t>(index)];
}

void TScanDialog::ListDevices() {
    ShowStatus(tr("Looking for scanners…"));
    // The open device is moved out and closed on the worker thread; the dialog has no device from
    // here on.
    auto closing = std::make_shared<std::unique_ptr<im::TScanDevice>>(std::move(device_));
    device_name_.clear();
    sources_.clear();
    // Clearing the box would otherwise emit currentIndexChanged and open a device.
    filling_ = true;
    device_box_->clear();
    filling_ = false;
    ShowOptions();
    StartJob([this, closing] {
        closing->reset();
        auto sources =
            std::make_shared<std::vector<im::TScanSource>>(im::ListScanSourcesAsync().get());
        return [this, sources] {
            // The sources are moved into the dialog only on its own thread.
            sources_ = std::move(*sources);
            filling_ = true;
            for (const im::TScanSource& source : sources_) {
                device_box_->addItem(FromStd(source.Label()));
            }
            filling_ = false;
            if (sources_.empty()) {
                ShowStatus(tr("No acquisition devices could be located on your computer."), true);
                return;
            }
            filling_ = true;
            // The scanner used last is chosen when it is among the sources, else the first; it is
            // then opened by the call below rather than by the box's signal.
            device_box_->setCurrentIndex(
                static_cast<int>(RememberedScanSource(sources_).value_or(0)));
            filling_ = false;
            OpenChosenDevice();
        };
    });
}

void TScanDialog::OpenChosenDevice() {
    const im::TScanSource* chosen = ChosenSource();
    // Nothing is opened when no source is chosen or when the dialog is waiting to close.
    if (chosen == nullptr || close_when_idle_) { return; }
    // A copy, because sources_ may be replaced before the job ends.
    const im::TScanSource source = *chosen;
    if (Busy()) {
        // Opened when the running job ends.
        return;
    }
    ShowStatus(tr("Opening %1…").arg(FromStd(source.Label())));
    auto closing = std::make_shared<std::unique_ptr<im::TScanDevice>>(std::move(device_));
    device_name_.clear();
    // A new device starts with no paper choice, so CurrentPaper searches the papers.
    paper_choice_ = -1;
    ShowOptions();
    // The remembered settings are read here, on the dialog's thread, before the job starts.
    const std::string remembered = RememberedScanSettings(source);
    StartJob([this, closing, source, remembered] {
        closing->reset();
        struct TOpened {
            std::unique_ptr<im::TScanDevice> Device;
            im::TScanSetResult Applied;
        };
        auto opened = std::make_shared<TOpened>();
        // Null when the device cannot be opened.
        opened->Device = im::TScanDevice::Open(source.Name);
        if (opened->Device != nullptr) {
            // What was used last, else what a person wants: 300 dpi, colour, the whole bed.
            opened->Applied = remembered.empty() ? opened->Device->ApplyDefaults()
                                                 : opened->Device->ApplySettings(remembered);
        }
        return [this, opened, source] {
            // The source chosen now, after the open, is compared by name with the one opened.
            const im::TScanSource* still = ChosenSource();
            if (opened->Device == nullptr) {
                ShowStatus(tr("The scanner %1 could not be opened.").arg(FromStd(source.Label())),
                           true);
                // Shows the options of no device, that is "No scanner is open."
                ShowOptions();
                return;
            }
            device_ = std::move(opened->Device);
            device_name_ = source.Name;
            ShowOptions();
            if (!opened->Applied.Ok()) {
                ShowStatus(tr("The scanner did not take every setting: %1")
                               .arg(FromStd(opened->Applied.Error)),
                           true);
            } else {
                ShowStatus(tr("Ready to scan."));
            }
            // The settings taken on opening, defaults included, are remembered for this source.
            Remember();
            // Another device was chosen while this one opened.
            if (still == nullptr || still->Name != source.Name) { OpenChosenDevice(); }
        };
    });
}

void TScanDialog::Remember() {
    const im::TScanSource* source = ChosenSource();
    // Only the device open for the chosen source is remembered, so a device opened for an earlier
    // choice never writes its settings under another source.
    if (device_ == nullptr || source == nullptr || source->Name != device_name_) { return; }
    RememberScanSettings(*source, device_->Settings());
}

void TScanDialog::ChangeSetting(const QString& what,
                                std::function<im::TScanSetResult(im::TScanDevice&)> set) {
    // A change while no device is open or while a job runs is dropped: with width and height both
    // changing, only the first to arrive is sent.
    if (device_ == nullptr || Busy()) { return; }
    // The option whose control, or a widget inside it, has the focus is noted here; SetBusy gives
    // it the focus back after the controls are made again.
    focused_option_.clear();
    const QWidget* focus = QApplication::focusWidget();
    for (const auto& [name, control] : controls_) {
        if (focus != nullptr && (control == focus || control->isAncestorOf(focus))) {
            focused_option_ = name;
        }
    }
    im::TScanDevice* device = device_.get();
    StartJob([this, device, what, set = std::move(set)] {
        auto result = std::make_shared<im::TScanSetResult>(set(*device));
        return [this, what, result] {
            // The options are shown again as the device reports them after the change, since one
            // setting can add, remove or change others.
            ShowOptions();
            if (!result->Ok()) {
                ShowStatus(
                    tr("The scanner did not take this setting: %1").arg(FromStd(result->Error)),
                    true);
            } else if (result->Inexact) {
                ShowStatus(tr("%1: the scanner took %2.").arg(what, FromStd(result->Value)));
            } else {
                ShowStatus(tr("Ready to scan."));
            }
            Remember();
        };
    });
}

void TScanDialog::ShowOptions() {
    filling_ = true;
    // The controls listed here are about to be deleted with their parts.
    controls_.clear();
    // The parts are made again: options can come and go with every change (a feeder has no
    // bed, colour has three-pass settings).
    auto* settings = new QWidget;
    auto* settings_form = new QFormLayout(settings);
    FillSettings(settings_form);
    // The layout hands back the item that held the old part, which is the caller's to delete.
    delete settings_part_->parentWidget()->layout()->replaceWidget(settings_part_, settings);
    settings_part_->hide();
    // The old part is deleted once control is back in the event loop, not here, so that no handler
    // of one of its controls still running meets a deleted widget.
    settings_part_->deleteLater();
    settings_part_ = settings;
    settings->show();

    // The advanced list's scroll position is kept across the rebuild.
    const int scrolled = advanced_area_->verticalScrollBar()->value();
    auto* advanced = new QWidget;
    auto* advanced_form = new QFormLayout(advanced);
    FillAdvanced(advanced_form);
    QWidget* old = advanced_area_->takeWidget();
    if (old != nullptr) {
        old->hide();
        old->deleteLater();
    }
    advanced_area_->setWidget(advanced);
    advanced->show();
    advanced->adjustSize();
    advanced_area_->verticalScrollBar()->setValue(scrolled);
    // With no other option to show, the Advanced button is disabled.
    advanced_button_->setEnabled(advanced_form->rowCount() > 0);
    filling_ = false;
}

void TScanDialog::FillSettings(QFormLayout* form) {
    QWidget* parent = form->parentWidget();
    const std::vector<im::TScanOption>& options = Options();
    if (options.empty()) {
        // A device open with no options shows an empty row instead of the text.
        auto* none = new QLabel(device_ == nullptr ? tr("No scanner is open.") : QString(), parent);
        form->addRow(none);
        return;
    }
    // Each row's control is listed under its option's name for focus and tab order.
    const auto add_row = [&](const QString& label, QWidget* control, const std::string& name,
                             const QString& description) {
        auto* label_widget = new QLabel(label, parent);
        label_widget->setBuddy(control);
        Describe(control, label, description);
        form->addRow(label_widget, control);
        controls_.emplace_back(name, control);
    };

    if (const im::TScanOption* option = im::FindOption(options, "resolution")) {
        QWidget* control = NewOptionControl(*option, parent);
        add_row(tr("&Resolution:"), control, option->Name, tr("Dots per inch of the scan"));
    }
    for (const char* name : {"mode", "source"}) {
        const im::TScanOption* option = im::FindOption(options, name);
        // Mode and source are only shown as a list of words; in any other form they are not shown
        // at all, here or among the advanced options.
        if (option == nullptr || option->Constraint != im::TScanConstraint::StringList) {
            continue;
        }
        const bool mode = std::string(name) == "mode";
        auto* box = new QComboBox(parent);
        for (const std::string& value : option->Strings) {
            box->addItem(mode ? ModeName(*option, value) : SourceName(*option, value),
                         FromStd(value));
        }
        // findData gives -1 when the device's value is not in its own list, and then no item is
        // selected.
        box->setCurrentIndex(box->findData(FromStd(option->Text)));
        box->setEnabled(option->Settable);
        // activated comes only from a person's choice, not from setCurrentIndex above.
        connect(box, &QComboBox::activated, this, [this, box, name, mode](int index) {
            const std::string value = box->itemData(index).toString().toStdString();
            ChangeSetting(mode ? tr("Mode") : tr("Source"), [name, value](im::TScanDevice& device) {
                return device.SetOption(name, value);
            });
        });
        add_row(mode ? tr("&Mode:") : tr("S&ource:"), box, name,
                mode ? tr("Colour, gray or black and white")
                     : tr("The flatbed, or the document feeder for every sheet in it"));
    }

    // The paper row is shown only when the device has a whole bed area.
    if (im::PaperArea(options, im::TScanPaper::WholeBed)) {
        const im::TScanPaper paper = CurrentPaper(options, paper_choice_);
        auto* row = new QWidget(parent);
        auto* row_layout = new QHBoxLayout(row);
        row_layout->setContentsMargins(0, 0, 0, 0);
        auto* box = new QComboBox(row);
        // The items are in the order of im::TScanPaper, since the index and the paper are cast to
        // each other.
        box->addItems({tr("Whole bed"), tr("A4"), tr("Letter"), tr("Custom")});
        box->setCurrentIndex(static_cast<int>(paper));
        const im::TScanArea bed = *im::PaperArea(options, im::TScanPaper::WholeBed);
        const auto new_side = [&](double value, double limit, const QString& name) {
            auto* spin = new QDoubleSpinBox(row);
            spin->setDecimals(1);
            // From 1 mm to the bed's side, and at least 1 mm when the bed's side is smaller.
            spin->setRange(1, std::max(1.0, limit));
            spin->setSuffix(" mm");
            spin->setValue(value);
            // The value is sent when editing ends, not at every keystroke.
            spin->setKeyboardTracking(false);
            spin->setVisible(paper == im::TScanPaper::Custom);
            spin->setAccessibleName(name);
            return spin;
        };
        // The size as the device now holds it: tl-x 0 and br-x 210 give a width of 210 mm.
        auto* width = new_side(FirstNumber(options, "br-x") - FirstNumber(options, "tl-x"),
                               bed.Right - bed.Left, tr("Width"));
        auto* by = new QLabel(QString::fromUtf8("×"), row);
        by->setVisible(width->isVisible());
        auto* height = new_side(FirstNumber(options, "br-y") - FirstNumber(options, "tl-y"),
                                bed.Bottom - bed.Top, tr("Height"));
        row_layout->addWidget(box, 1);
        row_layout->addWidget(width);
        row_layout->addWidget(by);
        row_layout->addWidget(height);
        // The chosen paper and both sizes are sent with every change; the choice is noted so that
        // CurrentPaper prefers it once the options are shown again.
        const auto set_area = [this, box, width, height] {
            const auto chosen = static_cast<im::TScanPaper>(box->currentIndex());
            paper_choice_ = box->currentIndex();
            const double w = width->value();
            const double h = height->value();
            ChangeSetting(tr("Paper"), [chosen, w, h](im::TScanDevice& device) {
                return device.SetArea(chosen, w, h);
            });
        };
        connect(box, &QComboBox::activated, this, set_area);
        connect(width, &QDoubleSpinBox::valueChanged, this, set_area);
        connect(height, &QDoubleSpinBox::valueChanged, this, set_area);
        auto* label = new QLabel(tr("&Paper:"), parent);
        label->setBuddy(box);
        Describe(box, label->text(), tr("The part of the bed that is scanned"));
        form->addRow(label, row);
        // Three entries, so that focus comes back to the paper list or to either size field.
        controls_.emplace_back("paper", box);
        controls_.emplace_back("paper-width", width);
        controls_.emplace_back("paper-height", height);
    }

    if (const im::TScanOption* option = im::FindOption(options, "brightness")) {
        add_row(tr("&Brightness:"), NewOptionControl(*option, parent), option->Name,
                FromStd(option->Description));
    }
    if (const im::TScanOption* option = im::FindOption(options, "contrast")) {
        add_row(tr("Co&ntrast:"), NewOptionControl(*option, parent), option->Name,
                FromStd(option->Description));
    }
}

void TScanDialog::FillAdvanced(QFormLayout* form) {
    QWidget* parent = form->parentWidget();
    const std::vector<im::TScanOption>& options = Options();
    // A group's heading is only added when one of its options is shown, so a group with none shown
    // has no heading.
    const im::TScanOption* group = nullptr; // its heading waits for its first option shown
    for (const im::TScanOption& option : options) {
        if (option.Type == im::TScanOptionType::Group) {
            group = &option;
            continue;
        }
        // Inactive and nameless options are not shown, nor those the settings part shows.
        if (!option.Active || option.Name.empty() || IsMainOption(option.Name)) { continue; }
        if (group != nullptr) {
            auto* heading = new QLabel(TitleText(*group), parent);
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
            form->addRow(heading);
            group = nullptr;
        }
        QWidget* control = NewOptionControl(option, parent);
        Describe(control, TitleText(option), FromStd(option.Description));
        // A check box and a button carry their own text and need no label.
        if (option.Type == im::TScanOptionType::Bool ||
            option.Type == im::TScanOptionType::Button) {
            form->addRow(control);
        } else {
            auto* label = new QLabel(TitleText(option) + ":", parent);
            label->setBuddy(control);
            form->addRow(label, control);
        }
        controls_.emplace_back(option.Name, control);
    }
}

QWidget* TScanDialog::NewOptionControl(const im::TScanOption& option, QWidget* parent) {
    const std::string name = option.Name;
    const QString what = FromStd(option.Title.empty() ? option.Name : option.Title);
    // Resolution goes through the device's nearest value, for both directions.
    const auto apply = [this, name, what](const std::string& text) {
        if (name == "resolution") {
            const double dpi = QString::fromStdString(text).toDouble();
            ChangeSetting(what,
                          [dpi](im::TScanDevice& device) { return device.SetResolution(dpi); });
            return;
        }
        ChangeSetting(
            what, [name, text](im::TScanDevice& device) { return device.SetOption(name, text); });
    };
    const QString unit = UnitSuffix(option.Unit);
    QWidget* control = nullptr;
    const bool numeric =
        option.Type == im::TScanOptionType::Int || option.Type == im::TScanOptionType::Fixed;
    if (option.Type == im::TScanOptionType::Bool) {
        auto* check = new QCheckBox(TitleText(option), parent);
        check->setChecked(!option.Numbers.empty() && option.Numbers.front() != 0);
        // A check box sends "yes" or "no".
        connect(check, &QCheckBox::toggled, this, [apply](bool on) { apply(on ? "yes" : "no"); });
        control = check;
    } else if (option.Type == im::TScanOptionType::Button) {
        auto* button = new QPushButton(TitleText(option), parent);
        button->setAutoDefault(false);
        // A button sends empty text.
        connect(button, &QPushButton::clicked, this, [apply] { apply(""); });
        control = button;
    } else if (option.Constraint == im::TScanConstraint::StringList ||
               (numeric && option.Count == 1 &&
                option.Constraint == im::TScanConstraint::WordList)) {
        auto* box = new QComboBox(parent);
        if (option.Type == im::TScanOptionType::String) {
            for (const std::string& value : option.Strings) {
                box->addItem(FromStd(value), FromStd(value));
            }
            box->setCurrentIndex(box->findData(FromStd(option.Text)));
        } else {
            const double value = option.Numbers.empty() ? 0 : option.Numbers.front();
            // The item nearest the device's value is selected, the first on a tie: the numbers 75,
            // 150, 300 and a value of 200 select 150.
            int nearest = -1;
            for (const double word : option.Words) {
                box->addItem(FromStd(im::ScanNumberText(word)) + unit,
                             FromStd(im::ScanNumberText(word)));
                if (nearest < 0 ||
                    std::abs(word - value) <
                        std::abs(option.Words[static_cast<std::size_t>(nearest)] - value)) {
                    nearest = box->count() - 1;
                }
            }
            box->setCurrentIndex(nearest);
        }
        connect(box, &QComboBox::activated, this,
                [box, apply](int index) { apply(box->itemData(index).toString().toStdString()); });
        control = box;
    } else if (numeric && option.Count == 1) {
        const double value = option.Numbers.empty() ? 0 : option.Numbers.front();
        const bool range = option.Constraint == im::TScanConstraint::Range;
        // A whole-number box is used for Int, and for a Fixed range whose bounds, step and value
        // are all whole: a range of 0 to 100 in steps of 1 at 50 gets one.
        const bool whole = option.Type == im::TScanOptionType::Int ||
                           (range && IsWhole(option.Min) && IsWhole(option.Max) &&
                            IsWhole(option.Quant) && IsWhole(value));
        if (whole) {
            auto* spin = new QSpinBox(parent);
            // Without a range, any int can be entered.
            spin->setRange(range ? static_cast<int>(option.Min) : INT_MIN,
                           range ? static_cast<int>(option.Max) : INT_MAX);
            // A step below 1, or none, steps by 1.
            spin->setSingleStep(range && option.Quant >= 1 ? static_cast<int>(option.Quant) : 1);
            spin->setSuffix(unit);
            spin->setValue(static_cast<int>(std::lround(value)));
            spin->setKeyboardTracking(false);
            connect(spin, &QSpinBox::valueChanged, this,
                    [apply](int number) { apply(im::ScanNumberText(number)); });
            control = spin;
        } else {
            auto* spin = new QDoubleSpinBox(parent);
            // Steps finer than 0.1 get four decimals, others two.
            spin->setDecimals(range && option.Quant > 0 && option.Quant < 0.1 ? 4 : 2);
            spin->setRange(range ? option.Min : -32768.0, range ? option.Max : 32767.9999);
            spin->setSingleStep(range && option.Quant > 0 ? option.Quant : 1.0);
            spin->setSuffix(unit);
            spin->setValue(value);
            spin->setKeyboardTracking(false);
            connect(spin, &QDoubleSpinBox::valueChanged, this,
                    [apply](double number) { apply(im::ScanNumberText(number)); });
            control = spin;
        }
    } else {
        // Text, and arrays of numbers ("1,2,3"), as the settings text writes them.
        auto* edit = new QLineEdit(FromStd(option.ValueText()), parent);
        // Only a text that differs from the value the control was made with is sent;
        // editingFinished also comes when the field loses focus.
        connect(edit, &QLineEdit::editingFinished, this, [edit, apply, old = option.ValueText()] {
            if (edit->text().toStdString() != old) { apply(edit->text().toStdString()); }
        });
        control = edit;
    }
    // Every control of an option that cannot be set is disabled.
    control->setEnabled(option.Settable);
    return control;
}

void TScanDialog::FixTabOrder() {
    // The order is: device list, Search, the settings' controls, Advanced, the advanced controls,
    // Scan, Close; the settings' controls come first in controls_ because FillSettings runs before
    // FillAdvanced.
    QList<QWidget*> chain{device_box_, search_button_};
    bool advanced_added = false;
    for (const auto& [name, control] : controls_) {
        if (!advanced_added && !settings_part_->isAncestorOf(control)) {
            chain << advanced_button_;
            advanced_added = true;
        }
        chain << control;
    }
    // With no advanced control, Advanced follows the settings.
    if (!advanced_added) { chain << advanced_button_; }
    chain << scan_button_ << close_button_;
    for (qsizetype index = 1; index < chain.size(); ++index) {
        setTabOrder(chain[index - 1], chain[index]);
    }
}

void TScanDialog::Scan() {
    if (device_ == nullptr || Busy()) { return; }
    // Set before the job starts, so that SetBusy shows the progress and turns Close into Cancel.
    scanning_ = true;
    pages_scanned_ = 0;
    focused_option_.clear();
    progress_label_->setText(tr("Starting the scanner…"));
    progress_bar_->setValue(0);
    ShowStatus(QString());
    im::TScanDevice* device = device_.get();
    // Pages wait here while the window adds one (a message box it shows runs the event loop,
    // which may bring the next page).
    auto pending = std::make_shared<std::deque<std::shared_ptr<im::TScannedPage>>>();
    auto delivering = std::make_shared<bool>(false);
    auto refused = std::make_shared<bool>(false);
    const auto deliver = [this, device, pending, delivering, refused] {
        // A delivery started while another runs (from the event loop inside add_page_) only leaves
        // its page queued; the running loop delivers it.
        if (*delivering) { return; }
        *delivering = true;
        while (!pending->empty()) {
            std::shared_ptr<im::TScannedPage> page = pending->front();
            pending->pop_front();
            // Once a page was refused, the pages still arriving are dropped and not counted.
            if (*refused) { continue; }
            ++pages_scanned_;
            // A refused page is taken back off the count, and the batch is cancelled.
            if (!add_page_(std::move(*page))) {
                *refused = true;
                --pages_scanned_;
                device->Cancel();
            }
        }
        *delivering = false;
    };
    StartJob([this, device, pending, deliver] {
        im::IOProgress progress;
        // Progress comes from the worker thread and is shown through queued calls on the dialog's
        // thread.
        progress.ProgressHandler = [this](im::TImageIO*, int percent) {
            QMetaObject::invokeMethod(
                this, [this, percent] { progress_bar_->setValue(percent); }, Qt::QueuedConnection);
        };
        im::TScanBatchOptions options;
        // Each new page shows its number and starts the bar again at 0.
        options.PageStarted = [this](std::int32_t number) {
            QMetaObject::invokeMethod(
                this,
                [this, number] {
                    progress_label_->setText(tr("Scanning page %1 …").arg(number));
                    progress_bar_->setValue(0);
                },
                Qt::QueuedConnection);
        };
        const auto page_ready = [this, pending, deliver](im::TScannedPage page) {
            // The page goes into a shared pointer so the queued call, which must be copyable, can
            // carry it.
            auto shared = std::make_shared<im::TScannedPage>(std::move(page));
            QMetaObject::invokeMethod(
                this,
                [pending, deliver, shared] {
                    pending->push_back(shared);
                    deliver();
                },
                Qt::QueuedConnection);
        };
        auto result = std::make_shared<im::TScanBatchResult>(
            device->ScanBatch(page_ready, progress, options));
        return [this, result] {
            // Cleared before StartJob's SetBusy(false), so the button reads Close again.
            scanning_ = false;
            // Only the pages add_page_ took are counted.
            const int pages = pages_scanned_;
            if (result->Ok()) {
                ShowStatus(pages == 1 ? tr("1 page scanned.") : tr("%1 pages scanned.").arg(pages));
                return;
            }
            // The library's English text is translated here, under the context kTranslatedScanEnds
            // gives it.
            QString text = QCoreApplication::translate("orvandel::TScanDialog",
                                                       im::ScanEndMessage(result->End).c_str());
            if (pages > 0) {
                text += " " + (pages == 1 ? tr("The page scanned before is kept.")
                                          : tr("The %1 pages scanned before are kept.").arg(pages));
            }
            // A cancelled batch is reported as a plain status, any other end as a warning.
            ShowStatus(text, result->End != im::TScanEnd::Cancelled);
        };
    });
}

} // namespace orvandel
