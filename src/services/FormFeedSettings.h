#pragma once

#include <string>

#include <QDialog>

#include "services/SimulatedFeed.h"

class QCheckBox;
class QLineEdit;
class QListWidget;

// The settings dialog of a simulated data-service control: the feed folder it serves,
// its save folder (which lies elsewhere), the slow download for trying the stop button,
// and the betting accounts its service accepts (IPAT for the central control, Rakuten
// for the local one). Secrets are typed masked and kept only as salted hashes.
class TfrmFeedSettings : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmFeedSettings(TFeedService service, QWidget* parent = nullptr);

    QLineEdit* edtFeedFolder = nullptr;
    QLineEdit* edtSavePath = nullptr;
    QCheckBox* chkSlowDownload = nullptr;
    QListWidget* lstAccounts = nullptr;
    QLineEdit* edtAccountId = nullptr;
    QLineEdit* edtSubscriberNo = nullptr; // IPAT only
    QLineEdit* edtPassword = nullptr;     // Rakuten password, or the IPAT PIN
    QLineEdit* edtPin = nullptr;          // Rakuten PIN, or the IPAT P-ARS number

    // Stores the settings; false (with a box) when they cannot be written.
    bool SaveSettings();
    // Adds the account typed in the edits; the secret edits are cleared either way. The IPAT
    // numbers take full-width digits as ASCII ones; anything else in them is refused, with
    // refusal naming the field.
    bool AddAccount(QString* refusal = nullptr);
    bool RemoveSelectedAccount();

private:
    void LoadAccounts();
    QString AccountSection() const;

    TFeedService FService;
    TSimulatorSettings FSettings;
};

// Asks for a Rakuten account ID and password (the login "show", "form").
bool AskRakutenAccount(std::string& id, std::string& password);

// Lets the simulated controls show these dialogs; the main program calls it at start-up.
void InstallFeedDialogs();
