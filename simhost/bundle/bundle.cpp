// Reading an application bundle as AutoCAD's autoloader does: every
// ComponentEntry with the RuntimeRequirements of its own, of its Components
// and of the ApplicationPackage, all of which must admit the running AutoCAD.
#include "simhost/bundle/bundle.h"

#include <algorithm>

#include "simhost/bundle/files.h"
#include "simhost/bundle/xml.h"
#include "simhost/text/text.h"

namespace sim {
namespace {

// ACADVER's series and the product year of each, as far as AutoCAD has shipped:
// the host's own statement of AutoCAD, apart from builds/releases.json. A new
// AutoCAD's series is added here by hand (the suites name the row to add).
struct Known {
    int major, minor, year;
};
constexpr Known knownSeries[] = {
    {20, 0, 2015}, {20, 1, 2016}, {21, 0, 2017}, {22, 0, 2018}, {23, 0, 2019}, {23, 1, 2020},
    {24, 0, 2021}, {24, 1, 2022}, {24, 2, 2023}, {24, 3, 2024}, {25, 0, 2025}, {25, 1, 2026}, {26, 0, 2027},
};

bool listAdmits(const std::string& list, const std::string& wanted)
{
    if (list.empty()) return true;  // not given: every one
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = list.find('|', start);
        std::string item = list.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        // "AutoCAD*": every AutoCAD-based product, AutoCAD itself among them.
        if (sameText(fromUtf8(item), fromUtf8(wanted)) || sameText(fromUtf8(item), fromUtf8(wanted + "*"))) return true;
        if (bar == std::string::npos) return false;
        start = bar + 1;
    }
}

int compare(const Series& a, const Series& b) { return a.major != b.major ? a.major - b.major : a.minor - b.minor; }

}  // namespace

bool parseSeries(const std::wstring& text, Series& series)
{
    // R, one or two digits, and optionally a dot with one or two more.
    auto number = [](const std::wstring& digits, int& value) {
        if (digits.empty() || digits.size() > 2) return false;
        value = 0;
        for (wchar_t c : digits) {
            if (c < L'0' || c > L'9') return false;
            value = value * 10 + (c - L'0');
        }
        return true;
    };
    if (text.empty() || (text[0] != L'R' && text[0] != L'r')) return false;
    const std::size_t dot = text.find(L'.');
    Series parsed;
    parsed.hasMinor = dot != std::wstring::npos;
    if (!number(text.substr(1, parsed.hasMinor ? dot - 1 : std::wstring::npos), parsed.major)) return false;
    if (parsed.hasMinor && !number(text.substr(dot + 1), parsed.minor)) return false;
    series = parsed;
    return true;
}

std::wstring seriesText(const Series& series)
{
    return L"R" + std::to_wstring(series.major) + (series.hasMinor ? L"." + std::to_wstring(series.minor) : L"");
}

int productYear(const Series& series)
{
    for (const Known& k : knownSeries)
        if (k.major == series.major && k.minor == series.minor) return k.year;
    return 0;
}

Series seriesOfYear(int year)
{
    for (const Known& k : knownSeries)
        if (k.year == year) return {k.major, k.minor, true};
    return {};
}

bool serves(const BundleModule& module, const Series& series)
{
    if (!module.servesWin64AutoCAD) return false;
    // A bound that is not a series admits nothing rather than everything.
    Series low{}, high{};
    if (!module.seriesMin.empty() && (!parseSeries(module.seriesMin, low) || compare(series, low) < 0)) return false;
    if (!module.seriesMax.empty() && !parseSeries(module.seriesMax, high)) return false;
    if (!module.seriesMax.empty() && (high.hasMinor ? compare(series, high) > 0 : series.major > high.major)) return false;
    return true;
}

bool liesInside(const std::string& folder, const std::string& path)
{
    if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    return folder.back() == pathSeparator || path[folder.size()] == pathSeparator;
}

namespace {

// The folder's name as the user wrote it, whatever separators end it.
std::wstring folderName(const std::string& dir)
{
    std::string trimmed = dir;
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
    const std::wstring name = baseName(fromUtf8(trimmed));
    return name.empty() ? fromUtf8(dir) : name;
}

// Where a ModuleName leads, or whether it is refused. It is resolved with /
// and \\ both separators, as on Windows, and ".." taken apart before the file
// system sees it; a part that Windows would rewrite (a trailing dot or blank:
// it drops them, and takes "..." for a parent) is refused. An existing file,
// resolved once more with its links, must still lie inside; the loader looks
// again at the file it opens (plugin.h), which may have changed since.
enum class Place { Inside, Outside, Missing };

// A part that Windows takes for a device whatever folder it is in (NUL,
// Contents/nul.arx, COM1 ...): never a file of the bundle, on either host.
bool deviceName(const std::string& part)
{
    std::string base = part.substr(0, part.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* d : devices)
        if (base == d) return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '0' &&
           base[3] <= '9';
}

Place modulePath(const std::string& folder, const std::string& name, std::string& path)
{
    // Absolute, a drive, or a stream of a file: never a file of the bundle.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return Place::Outside;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
        const std::string part = name.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) return Place::Outside;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            if (part.back() == '.' || part.back() == ' ') return Place::Outside;
            parts.push_back(part);
        }
        start = end + 1;
    }
    // Only the last part names a device: a folder Con.tents is a folder.
    if (parts.empty() || deviceName(parts.back())) return Place::Outside;
    path = folder;
    for (const std::string& part : parts) path += pathSeparator + part;
    std::string real;
    if (!resolvePath(path, real)) return Place::Missing;
    if (!liesInside(folder, real)) return Place::Outside;
    path = real;
    return Place::Inside;
}

std::wstring documentProblem(Document result, const std::string& detail)
{
    switch (result) {
    case Document::Read: break;
    case Document::Missing: return L"it has no PackageContents.xml";
    case Document::NotAFile: return L"its PackageContents.xml is not a regular file";
    case Document::TooLarge:
        return L"its PackageContents.xml is larger than " + std::to_wstring(maxPackageContentsBytes >> 20) + L" MiB (" +
               fromUtf8(detail) + L" bytes)";
    case Document::Unreadable: return L"its PackageContents.xml cannot be read: " + fromUtf8(detail);
    }
    return {};
}

}  // namespace

bool readBundle(const std::string& dir, Bundle& bundle, std::wstring& error)
{
    bundle = {};
    bundle.name = folderName(dir);
    std::string folder;
    if (!resolvePath(dir, folder)) return error = L"there is no such folder", false;
    // "." and ".." name no folder: then the name it has.
    if (bundle.name == L"." || bundle.name == L"..") bundle.name = baseName(fromUtf8(folder));
    if (bundle.name.empty()) bundle.name = fromUtf8(folder);
    std::string bytes, detail;
    const Document read = readDocument(folder + pathSeparator + "PackageContents.xml", bytes, detail);
    if (read != Document::Read) return error = documentProblem(read, detail), false;
    std::vector<xml::Element> elements;
    std::string problem;
    if (!xml::checkShape(bytes, problem) || !xml::readElements(bytes, elements, problem))
        return error = L"its PackageContents.xml is refused: " + fromUtf8(problem), false;
    if (elements[0].name != "ApplicationPackage") return error = L"PackageContents.xml holds no ApplicationPackage", false;

    // Each element's children and RuntimeRequirements, found in one pass, so
    // that reading takes time in proportion to the file.
    const int count = static_cast<int>(elements.size());
    std::vector<std::vector<int>> children(count), requirements(count);
    for (int i = 1; i < count; ++i) {
        const int parent = elements[i].parent;
        children[parent].push_back(i);
        if (elements[i].name == "RuntimeRequirements") requirements[parent].push_back(i);
    }
    for (int i = 0; i < count; ++i) {
        const xml::Element& entry = elements[i];
        if (entry.name != "ComponentEntry") continue;
        BundleModule module;
        module.bundleName = bundle.name;
        const std::string name = xml::attribute(entry, "ModuleName");
        module.appName = fromUtf8(xml::attribute(entry, "AppName"));
        module.moduleName = fromUtf8(name);
        if (name.empty()) return error = L"a ComponentEntry has no ModuleName", false;
        switch (modulePath(folder, name, module.path)) {
        case Place::Inside: break;
        case Place::Outside: return error = L"its module " + module.moduleName + L" lies outside the bundle", false;
        case Place::Missing: break;  // the load opens it, if it is there by then, and looks where it lies
        }
        module.folder = folder;
        module.loadOnCommand = sameText(fromUtf8(xml::attribute(entry, "LoadOnCommandInvocation")), L"True");
        module.servesWin64AutoCAD = true;
        // The entry, its Components and the package: the nearest range given wins.
        for (int owner = i; owner >= 0; owner = elements[owner].parent) {
            for (const int r : requirements[owner]) {
                const xml::Element& given = elements[r];
                module.servesWin64AutoCAD = module.servesWin64AutoCAD && listAdmits(xml::attribute(given, "OS"), "Win64") &&
                                            listAdmits(xml::attribute(given, "Platform"), "AutoCAD");
                if (module.seriesMin.empty()) module.seriesMin = fromUtf8(xml::attribute(given, "SeriesMin"));
                if (module.seriesMax.empty()) module.seriesMax = fromUtf8(xml::attribute(given, "SeriesMax"));
            }
        }
        for (const int c : children[i]) {
            if (elements[c].name != "Commands") continue;
            module.group = fromUtf8(xml::attribute(elements[c], "GroupName"));
            for (const int k : children[c])
                if (elements[k].name == "Command")
                    module.commands.push_back({fromUtf8(xml::attribute(elements[k], "Global")),
                                               fromUtf8(xml::attribute(elements[k], "Local"))});
        }
        bundle.modules.push_back(std::move(module));
    }
    return true;
}

}  // namespace sim
