// SPDX-License-Identifier: GPL-3.0-or-later
// The scanner dialog behind "New page from scanner": the device list, the device's settings
// built from its own option descriptors (the main ones first, every other active option in an
// advanced part), and Scan, which reads one page from a flatbed or every sheet from a feeder and
// hands each page over as it arrives.
//
// Every call into the scanner (listing devices, opening one, setting an option, scanning) runs
// on a job thread of the dialog, one job at a time, so that the window stays alive however slow
// the device; the controls are disabled while a job runs and the results come back as queued
// calls on the GUI thread.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "scan/scanner.h"

class QCheckBox;
class QFormLayout;

namespace orvandel {

class TScanDialog : public QDialog {
    Q_OBJECT
public:
    // Takes each page scanned, in order, on the GUI thread, while the device reads the next
    // sheet. False when the document took no more pages: the batch is then cancelled.
    using TPageSink = std::function<bool(im::TScannedPage page)>;

    // Starts looking for scanners at once.
    TScanDialog(QWidget* parent, TPageSink add_page);
    // Cancels a scan in progress and waits for the running job to end (bounded by the scanner
    // session's own limits).
    ~TScanDialog() override;
    TScanDialog(const TScanDialog&) = delete;
    TScanDialog& operator=(const TScanDialog&) = delete;

    // True while a job with the scanner runs; Scanning while that job is a scan.
    bool Busy() const { return worker_.joinable(); }
    bool Scanning() const { return scanning_; }
    // Pages handed over by the last scan.
    int PagesScanned() const { return pages_scanned_; }
    // The open device's options as last read; empty while none is open.
    const std::vector<im::TScanOption>& Options() const;
    // The control of option `name` in the settings or the advanced part; nullptr when the form
    // shows none.
    QWidget* OptionControl(const std::string& name) const;

    QComboBox* device_box_;
    // The wizard's page-2 clean-up of the pages added, shown here beside the scan settings.
    QCheckBox* straighten_box_;
    QCheckBox* black_white_box_;
    QPushButton* search_button_;
    QLabel* status_label_;
    QWidget* settings_part_; // the main settings, rebuilt with the options
    QToolButton* advanced_button_;
    QScrollArea* advanced_area_;
    QLabel* progress_label_;
    QProgressBar* progress_bar_;
    QPushButton* scan_button_;
    QPushButton* close_button_; // "Cancel" while scanning

protected:
    // Escape while scanning cancels the scan; otherwise the dialog closes once no job runs.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Runs `work` on the job thread; the function it returns runs on the GUI thread afterwards.
    void StartJob(std::function<std::function<void()>()> work);
    void SetBusy(bool busy);
    void ListDevices();
    void OpenChosenDevice();
    // Sets one option on the job thread (`set` calls the device), then shows the result.
    void ChangeSetting(const QString& what,
                       std::function<im::TScanSetResult(im::TScanDevice&)> set);
    void Scan();
    void ShowOptions();
    void FillSettings(QFormLayout* form);
    void FillAdvanced(QFormLayout* form);
    // A control for a numeric, boolean, text or list option, which sets the option when changed.
    QWidget* NewOptionControl(const im::TScanOption& option, QWidget* parent);
    void FixTabOrder();
    void ShowStatus(const QString& text, bool warning = false);
    void Remember();
    const im::TScanSource* ChosenSource() const;

    TPageSink add_page_;
    std::vector<im::TScanSource> sources_;
    std::unique_ptr<im::TScanDevice> device_; // lent to the job thread while a job runs
    std::string device_name_;                 // of device_
    std::thread worker_;
    std::vector<std::pair<std::string, QWidget*>> controls_;
    std::string focused_option_; // given the focus again after the form is rebuilt
    int paper_choice_ = -1;      // the paper last chosen, kept while the area matches it
    int pages_scanned_ = 0;
    bool scanning_ = false;
    bool close_when_idle_ = false;
    bool filling_ = false; // controls are being filled: their changes are not settings
};

} // namespace orvandel
