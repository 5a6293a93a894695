/*
 * Serves pictures from a map filled on first request, reading the resources folder only for names
 * not yet kept. The named functions are shorthands for the same lookup.
 */
#include "core/ui/pictures.h"

#include "platform/folders.h"

#include <map>
#include <string>

namespace tallyrin::pictures {

namespace {

std::map<std::string, QPixmap, std::less<>>& kept()
{
    static std::map<std::string, QPixmap, std::less<>> pictures;
    return pictures;
}

int& loads()
{
    static int count = 0;
    return count;
}

} // namespace

QPixmap byName(std::string_view name)
{
    auto& pictures = kept();
    if (auto it = pictures.find(name); it != pictures.end())
        return it->second;
    // Names without an extension are PNG files.
    std::string file(name);
    // "up64" becomes "up64.png", while "Velmora.jpg" stays as it is. The map's key remains the
    // name as asked, so "up64" and "up64.png" would be read and kept separately.
    if (file.find('.') == std::string::npos)
        file += ".png";
    const auto path = folders::resourcesFolder() / "pictures" / file;
    // Counted before the result is known, so failed loads count too.
    ++loads();
    QPixmap picture(QString::fromStdString(path.string()));
    if (!picture.isNull())
        pictures.emplace(std::string(name), picture);
    return picture;
}

int loadCount()
{
    return loads();
}

QPixmap iconfinder_filter_1608702()
{
    return byName("iconfinder_filter_1608702");
}
QPixmap Velmora_jpg()
{
    return byName("Velmora.jpg");
}
QPixmap Tallyrin()
{
    return byName("Tallyrin");
}
QPixmap delete64()
{
    return byName("delete64");
}
QPixmap down64()
{
    return byName("down64");
}
QPixmap up64()
{
    return byName("up64");
}
QPixmap arrowrightcirclefill()
{
    return byName("arrowrightcirclefill");
}
QPixmap arrowleftcirclefill()
{
    return byName("arrowleftcirclefill");
}

} // namespace tallyrin::pictures
