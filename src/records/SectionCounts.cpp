/*
 * Counts the rows behind the main window's section buttons and the listing totals, using one
 * COUNT(*) query through ReadCount for each figure. The listing counts in ReadSectionCounts and
 * ReadListingCounts cover every agency, while messages, clients, users and own listings are
 * filtered by the agency code passed in.
 */
#include "records/SectionCounts.h"

#include "db/uDB.h"

using namespace Qt::StringLiterals;

TSectionCounts ReadSectionCounts(int agency)
{
    TSectionCounts counts;
    counts.Listings = ReadCount(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `Prop_Estado`=2;"_s);
    // Messages stored with Inmo_Codigo -1 are counted along with the agency's own.
    counts.Messages = ReadCount(
        u"SELECT COUNT(*) FROM `W_Mensajes` WHERE `Msg_Activo`=1 AND `Inmo_Codigo` IN (-1, %1);"_s.arg(agency));
    // An agency that left and came back is a member again.
    counts.Agencies =
        ReadCount(u"SELECT COUNT(*) FROM `W_Inmobiliarias` WHERE IFNULL(`Inmo_FechaBaja`, \"\") = \"\" OR "
                  u"`Inmo_FechaBaja` < IFNULL(`Inmo_FechaReingreso`, \"\");"_s);
    counts.Clients = ReadCount(u"SELECT COUNT(*) FROM `W_Clientes` WHERE `Inmo_Codigo`=%1 AND `Cli_Activo`=1 AND "
                               u"`Cli_Estado` IN (\"OK\",\"AM\");"_s.arg(agency));
    counts.Users = ReadCount(u"SELECT COUNT(*) FROM `W_Usuarios` WHERE `Inmo_Codigo`=%1 AND `Usuario_Activo`=1 AND "
                             u"`Usuario_Estado` IN (\"OK\",\"AM\");"_s.arg(agency));
    return counts;
}

TListingCounts ReadListingCounts()
{
    return {ReadCount(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `Prop_Estado`=2;"_s),
            ReadCount(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `Prop_Estado`=1;"_s)};
}

TListingCounts ReadOwnListingCounts(int agency)
{
    // Every Prop_Estado other than 2 counts as the rest, so the two figures together cover all of
    // the agency's listings.
    return {
        ReadCount(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `Inmo_Codigo`=%1 AND `Prop_Estado`=2;"_s.arg(agency)),
        ReadCount(u"SELECT COUNT(*) FROM `W_Propiedades` WHERE `Inmo_Codigo`=%1 AND `Prop_Estado`<>2;"_s.arg(agency))};
}
