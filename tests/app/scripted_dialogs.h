// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs that answer from a script and record what the wizard asked, so the window can be
// driven without a person. An unexpected dialog fails the test that caused it.
#pragma once

#include "app/wizard_dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>

namespace orvandel::test {

class TScriptedDialogs final : public TWizardDialogs {
public:
    // Answers, taken from the front.
    std::deque<QStringList> OpenAnswers;
    std::deque<QString> FolderAnswers; // empty = cancel
    std::deque<bool> QuestionAnswers;
    // Message boxes the script allows, each taken by one box; one more counts as unexpected.
    int ExpectedMessages = 0;

    // What was asked.
    QStringList OpenFilters;
    QStringList FolderTitles;
    QStringList Questions; // "caption|text"
    QStringList Messages;  // "caption|text"
    QList<TIcon> MessageIcons;
    QList<QUrl> Opened;
    QStringList Started; // "program|folder", in the order started
    int Unexpected = 0;  // dialogs without a scripted answer, message boxes not expected

    QStringList OpenImageFiles(QWidget*, const QString& filter) override {
        OpenFilters << filter;
        return Take(OpenAnswers, QStringList());
    }
    QString BrowseForFolder(QWidget*, const QString& title) override {
        FolderTitles << title;
        return Take(FolderAnswers, QString());
    }
    bool AskOkCancel(QWidget*, const QString& text, const QString& caption) override {
        Questions << caption + "|" + text;
        return Take(QuestionAnswers, false);
    }
    void ShowMessage(QWidget*, const QString& text, const QString& caption, TIcon icon) override {
        Messages << caption + "|" + text;
        MessageIcons << icon;
        if (ExpectedMessages == 0) {
            ++Unexpected;
        } else {
            --ExpectedMessages;
        }
    }
    void OpenInShell(const QUrl& target) override { Opened << target; }
    void StartDetached(const QString& program, const QString& folder) override {
        Started << program + "|" + folder;
    }

private:
    template <class T> T Take(std::deque<T>& answers, T fallback) {
        if (answers.empty()) {
            ++Unexpected;
            return fallback;
        }
        T answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

} // namespace orvandel::test
