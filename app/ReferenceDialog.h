#pragma once

#include <QFileDialog>
#include <QList>
#include <QString>
#include <QUrl>

// The reference a path names: a folder (with its delimiter at the end) or an archive file (.jar,
// .zip), or "" when it names neither.
QString ReferencePathOf(const QString& path);

// The folder dialog of the SetHelpPath button, which also takes a .jar or .zip file chosen in it (a
// -javadoc.jar). Its sidebar adds the places where this machine keeps references.
//
// Threads: GUI thread. Errors: none; a place that went away is simply not offered.
class ReferenceDialog : public QFileDialog {
public:
    // start is the reference shown (a folder or an archive), where the dialog opens.
    ReferenceDialog(QWidget* parent, const QString& start);
    ~ReferenceDialog() override;

    // The folder or archive chosen, or "" when none was.
    QString Chosen() const { return FChosen; }

    void accept() override;

private:
    QString FChosen;
    QList<QUrl> FPlaces; // added to the sidebar
};
