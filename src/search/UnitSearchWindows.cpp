#include "search/UnitSearchWindows.h"

#include <filesystem>
#include <memory>
#include <string>

#include <QDate>

#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneral.h"
#include "people/RbtreeKyosobaComment.h"
#include "search/FormRaceResultSearch.h"
#include "search/FormSankuSearch.h"

namespace {

// The horse comments of every birth year from 1980 on, loaded at the run's first
// question: a search without a comment condition never asks and reads none of them.
TSankuCommentLookup MakeCommentLookup()
{
    std::shared_ptr<TRbtreeKyosobaComment> tree;
    return [tree](const std::string& damName, int birthYear, std::int64_t ketto, std::string& comment) mutable {
        if (!tree) {
            tree = std::make_shared<TRbtreeKyosobaComment>();
            const int last = QDate::currentDate().year();
            for (int year = 1980; year <= last; ++year) {
                const std::string path = GetKyosobaCommentPath(std::to_string(year));
                std::error_code ec;
                if (!path.empty() && std::filesystem::exists(path, ec)) tree->LoadFile(path);
            }
        }
        const std::int64_t at = tree->FindComment(damName, birthYear, ketto);
        if (at < 0) return false;
        comment = tree->GetComment(at).Comment;
        return true;
    };
}

} // namespace

void RegisterSearchWindows()
{
    RegisterRaceResultSearch();
    SetFormMaker(QStringLiteral("frmSankuSearch"), {[]() -> QWidget* { return new TfrmSankuSearch; }, false});
    TfrmSankuSearch::SetCommentLookupFactory(MakeCommentLookup);
}
