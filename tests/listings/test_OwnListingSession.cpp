// The edit of an own listing without its window: start, save, cancel, and the gate every
// way out of the card passes through.
#include "listings/OwnListingSession.h"

#include "core/MiscFunc.h"
#include "core/UserMessages.h"
#include "db/DBSchema.h"
#include "db/DataChanges.h"
#include "db/InstallContext.h"
#include "db/uDB.h"
#include "records/PhotoFiles.h"
#include "support/SchemaDatabase.h"
#include "support/TestRoot.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Answers the gate's question with a chosen button and records what was asked.
class GateAnswerer : public TMessageAnswerer {
public:
    // Registering in the constructor and clearing in the destructor ties the answerer to the
    // test's scope, so no question reaches it after it is gone.
    GateAnswerer() { SetMessageAnswerer(this); }
    ~GateAnswerer() override { SetMessageAnswerer(nullptr); }
    // Plain messages, such as a failed save's error, are recorded and acknowledged.
    bool Answer(TMessageKind, const QString&, const QString& text) override
    {
        shown << text;
        return true;
    }
    // The gate's question: records the text and the offered buttons, then returns the index held
    // in choice.
    int Choose(const QString&, const QString& text, const QStringList& buttons) override
    {
        asked << text;
        offered = buttons;
        return choice;
    }
    // In these tests, index 2 keeps the edit, 1 discards it and 0 saves through the saver.
    int choice = 2;
    QStringList asked;
    QStringList shown;
    QStringList offered;
};

class OwnListingSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The installation is opened for agency 7. Its photo folder is named with four digits, and
        // the discard test later checks that folder is empty.
        ASSERT_TRUE(OpenEmptyInstallationDatabase(7));
        QDir().mkpath(Paths.PhotoFolder + u"0007"_s);
        ASSERT_TRUE(DB()->ExecNoCount(
            u"INSERT INTO `W_Monedas` VALUES (1, 'Pesos', '$', 1), (2, 'Dólar', 'U$S', 1000);"
            u"INSERT INTO `W_Usuarios` (`Usuario_Codigo`, `Inmo_Codigo`, `Usuario_Nombre`, `Usuario_Perfil`, "
            u"`Usuario_Activo`) VALUES (70, 7, 'Zoe Admin', 3, 1), (71, 7, 'ana carga', 1, 1);"_s));
        picture = root.Path() + u"casa.jpg"_s;
        // A 1024x768 JPEG on disk gives Photos().Add a real picture to take in.
        QImage image(1024, 768, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(picture, "JPG"));
    }
    // Resetting the install context keeps agency 7's state from leaking into the next test.
    void TearDown() override { ResetInstallContext(); }

    // What the form holds for a house for sale at USD 150.000 on a complete street location.
    static TOwnPropertyInput House()
    {
        TOwnPropertyInput in;
        in.BuildingType = 1;
        in.Operation = 1;
        in.Currency = 2;
        in.Price = u"150.000"_s;
        in.Number = u"1234"_s;
        // Seller 71 is the ordinary user these tests begin edits as.
        in.Seller = 71;
        in.Location = {2, 2, 2, 2, 2, 1, 0, u"Argentina"_s};
        return in;
    }
    static qint64 Count(const QString& sql) { return ReadCount(sql); }

    TestRoot root;
    QString picture;
};

TEST_F(OwnListingSessionTest, BeginRefusesWhatTheUserMayNotEdit)
{
    TOwnListingSession session;
    QSignalSpy active(&session, &TOwnListingSession::ActiveChanged);
    // A read-only user, and another agency's listing.
    ASSERT_TRUE(DB()->ExecNoCount(u"INSERT INTO `W_Propiedades` (`Prop_Codigo`, `Inmo_Codigo`) VALUES (800001, 8);"_s));
    // Begin takes mode, listing code, agency, user and a last value. With 2 it is refused; with 1
    // it starts in the other tests.
    const TOwnListingSession::TStart readOnly = session.Begin(EditNew, 0, 7, 71, 2);
    // Listing 800001 belongs to agency 8, not the session's agency 7.
    const TOwnListingSession::TStart foreign = session.Begin(EditModify, 800001, 7, 71, 1);
    for (const auto& start : {readOnly, foreign}) {
        EXPECT_FALSE(start.Started);
        EXPECT_EQ(start.Message, OwnPropertyText::NoPermission);
    }
    // A refused Begin leaves no edit open and emits no ActiveChanged.
    EXPECT_FALSE(session.IsActive());
    EXPECT_EQ(active.count(), 0);
}

TEST_F(OwnListingSessionTest, ANewListingIsSavedAndEndsTheEdit)
{
    TOwnListingSession session;
    QSignalSpy active(&session, &TOwnListingSession::ActiveChanged);
    QSignalSpy changes(&DataChanges(), &TDataChanges::Changed);
    // A new edit is given a local code as soon as it starts, before anything is saved.
    const TOwnListingSession::TStart start = session.Begin(EditNew, 0, 7, 71, 1);
    ASSERT_TRUE(start.Started) << start.Message.toStdString();
    EXPECT_EQ(start.Input.Seller, 71);
    const int code = session.Code();
    EXPECT_TRUE(IsLocalCode(code));
    // Add returns a list of error texts, so an empty join means the picture was taken in.
    ASSERT_EQ(session.Photos().Add({picture}).join(u"|"_s).toStdString(), "");
    int saved = 0;
    QString error;
    ASSERT_TRUE(session.Save(House(), 71, 1, saved, error)) << error.toStdString();
    // Save reports the same code Begin handed out, and the edit closes.
    EXPECT_EQ(saved, code);
    EXPECT_FALSE(session.IsActive());
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `Prop_Codigo` = %1;"_s.arg(saved)), 1);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM `W_Fotos` WHERE `Prop_Codigo` = %1;"_s.arg(saved)), 1);
    // Two signals: on at Begin and off after Save. The second carries false.
    ASSERT_EQ(active.count(), 2);
    EXPECT_FALSE(active.at(1).at(0).toBool());
    // The counters and the badge learn of the new listing.
    ASSERT_FALSE(changes.isEmpty());
    // Changed carries a set of flags, and the Listings bit must be among them.
    EXPECT_TRUE(changes.last().at(0).toInt() & TDataChanges::Listings);
}

TEST_F(OwnListingSessionTest, TheGateAsksOnlyForAChangedEditAndDoesWhatTheUserChose)
{
    GateAnswerer answers;
    TOwnListingSession session;
    // With no edit open the gate answers NoEdit and asks nothing.
    EXPECT_EQ(session.ConfirmLeave(OwnListingText::LeaveQuestion), TOwnListingSession::NoEdit);

    // Nothing typed: the edit ends without a question.
    ASSERT_TRUE(session.Begin(EditNew, 0, 7, 71, 1).Started);
    EXPECT_EQ(session.ConfirmLeave(OwnListingText::LeaveQuestion), TOwnListingSession::Discarded);
    EXPECT_TRUE(answers.asked.isEmpty());
    EXPECT_FALSE(session.IsActive());

    // A photo added: "stay" keeps the edit and its photo; "discard" takes the photo away.
    ASSERT_TRUE(session.Begin(EditNew, 0, 7, 71, 1).Started);
    const int code = session.Code();
    ASSERT_EQ(session.Photos().Add({picture}).join(u"|"_s).toStdString(), "");
    // MarkChanged flags the edit as changed, which is what makes the gate ask below.
    session.MarkChanged();
    const QString photos = u"SELECT COUNT(*) FROM `W_Fotos` WHERE `Prop_Codigo` = %1;"_s.arg(code);
    answers.choice = 2;
    EXPECT_EQ(session.ConfirmLeave(OwnListingText::LeaveQuestion), TOwnListingSession::Stay);
    EXPECT_TRUE(session.IsActive());
    EXPECT_TRUE(session.IsChanged());
    EXPECT_EQ(Count(photos), 1);
    EXPECT_EQ(answers.asked, QStringList{OwnListingText::LeaveQuestion});
    // Three buttons are offered. Choice 2 keeps the edit, its changed flag and its photo row.
    EXPECT_EQ(answers.offered.size(), 3);
    answers.choice = 1;
    // Choice 1 discards the edit: the W_Fotos row and the file in folder 0007 both go.
    EXPECT_EQ(session.ConfirmLeave(OwnListingText::LeaveQuestion), TOwnListingSession::Discarded);
    EXPECT_FALSE(session.IsActive());
    EXPECT_EQ(Count(photos), 0);
    EXPECT_TRUE(QDir(Paths.PhotoFolder + u"0007"_s).entryList(QDir::Files).isEmpty());
}

TEST_F(OwnListingSessionTest, SavingAtTheGateUsesTheFormsSaveAndStaysWhenItFails)
{
    GateAnswerer answers;
    answers.choice = 0;
    TOwnListingSession session;
    TOwnPropertyInput typed = House();
    int saved = 0;
    // The gate calls this saver when the answer is 0. It captures typed by reference, so edits to
    // typed between the two gate calls take effect. A failed save records its error in shown and
    // returns false, so the gate stays.
    session.SetSaver([&] {
        QString error;
        if (session.Save(typed, 71, 1, saved, error))
            return true;
        answers.shown << error;
        return false;
    });
    ASSERT_TRUE(session.Begin(EditNew, 0, 7, 71, 1).Started);
    session.MarkChanged();
    // Without a price the first save fails with InvalidPrice, and the edit stays open.
    typed.Price.clear();
    EXPECT_EQ(session.ConfirmLeave(OwnListingText::CloseQuestion), TOwnListingSession::Stay);
    EXPECT_TRUE(session.IsActive());
    EXPECT_EQ(answers.shown, QStringList{OwnPropertyText::InvalidPrice});
    // With the price restored, the second gate call saves, ends the edit, and leaves the new code
    // in saved.
    typed.Price = u"150.000"_s;
    EXPECT_EQ(session.ConfirmLeave(OwnListingText::CloseQuestion), TOwnListingSession::Saved);
    EXPECT_FALSE(session.IsActive());
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `Prop_Codigo` = %1;"_s.arg(saved)), 1);
}

} // namespace
