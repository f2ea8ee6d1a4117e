/*
 * Builds a synthetic XML export in memory and streams it to disk as UTF-16, with its length
 * steered by a target number of UTF-8 bytes. writeSyntheticExport first writes a one-unit and a
 * two-unit export to learn what a unit costs, then writes the real one over them. writeExport
 * appends each catalog to the string it borrows from Utf16Writer, and the writer converts and
 * empties that string whenever it grows large and once more on destruction. The content depends
 * only on the unit count, as ids, names and UUIDs are computed from loop indexes and one running
 * serial number, so equal targets give equal files.
 */
#include "synthetic_export.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace sw::bench {

namespace {

/// Writes UTF-8 text to the file as UTF-16 little-endian, a buffer at a time.
class Utf16Writer
{
public:
    // Opening replaces whatever the file held. Binary mode matters because text mode on Windows
    // would put a 0x0D before each 0x0A byte and shift all the two-byte units after it.
    explicit Utf16Writer(const std::filesystem::path& file)
        : _out(file, std::ios::binary)
    {
        // A throw here leaves the object unconstructed, so the destructor and its flush do not
        // run.
        if (!_out) {
            throw std::runtime_error("cannot write " + file.string());
        }
        // The byte-order mark for little-endian. The XML declaration names no encoding, so this
        // mark is what tells a reader how to decode the file. It is not counted in utf8Bytes().
        _out.write("\xFF\xFE", 2);
    }

    // Writes what is still below the flush threshold, without which the end of the document would
    // be lost. The file is complete only once the writer has been destroyed.
    ~Utf16Writer() { flush(); }

    // Callers append straight to the buffer. The reference stays valid across flushes, because
    // flush() clears the string and does not replace it, so writeExport can hold it from start to
    // end.
    std::string& text() { return _text; }

    // Flushed plus pending bytes, so the result is the same just before and just after a flush. It
    // measures the UTF-8 text, not the size on disk, where an ASCII character takes two bytes.
    std::size_t utf8Bytes() const { return _written + _text.size(); }

    // Call this between complete pieces of text. The buffer may pass 1 MiB by as much as one loop
    // iteration appends, since nothing is written while a piece is being built.
    void maybeFlush()
    {
        if (_text.size() > (1u << 20)) {
            flush();
        }
    }

    // Converts the whole buffer and empties it. It expects well-formed UTF-8 ending on a character
    // boundary: the lead byte alone decides how many bytes are read, and no partial sequence is
    // carried over to the next flush.
    void flush()
    {
        std::string bytes;
        // Twice the input is the upper limit: one byte becomes two, two or three bytes become two,
        // and four bytes become four. The string therefore does not reallocate while it is filled.
        bytes.reserve(_text.size() * 2);
        for (std::size_t i = 0; i < _text.size();) {
            const auto c = static_cast<unsigned char>(_text[i]);
            char32_t cp = c;
            std::size_t n = 1;
            // The tests run from the longest sequence down, because a four-byte lead also
            // satisfies the lower bounds. For example, E2 82 AC takes the second branch and gives
            // 0x20AC, while C3 A9 takes the third and gives 0xE9.
            if (c >= 0xF0) {
                cp = ((c & 0x07u) << 18) | ((_text[i + 1] & 0x3Fu) << 12) | ((_text[i + 2] & 0x3Fu) << 6)
                     | (_text[i + 3] & 0x3Fu);
                n = 4;
            } else if (c >= 0xE0) {
                cp = ((c & 0x0Fu) << 12) | ((_text[i + 1] & 0x3Fu) << 6) | (_text[i + 2] & 0x3Fu);
                n = 3;
            } else if (c >= 0xC0) {
                cp = ((c & 0x1Fu) << 6) | (_text[i + 1] & 0x3Fu);
                n = 2;
            }
            // Low byte first, to match the byte-order mark: 0x20AC is written as AC 20.
            auto unit = [&](char16_t u) {
                bytes += static_cast<char>(u & 0xFF);
                bytes += static_cast<char>(u >> 8);
            };
            // Code points above 0xFFFF need a surrogate pair. For U+1F600 the offset is 0xF600,
            // whose upper bits give 0xD83D and whose lower ten bits give 0xDE00.
            if (cp >= 0x10000) {
                unit(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
                unit(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            } else {
                unit(static_cast<char16_t>(cp));
            }
            i += n;
        }
        _out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Has to be added before the clear, while the size of the UTF-8 text is still known.
        _written += _text.size();
        _text.clear();
    }

private:
    std::ofstream _out;
    std::string _text;
    std::size_t _written = 0;
};

// Derives a UUID-like text from n alone, so the same n gives the same text on every run. The fixed
// 4 and A sit where a random UUID has its version and variant digits; n = 0 gives
// 00000000-0000-4000-A000-000000000000.
std::string uuid(std::size_t n)
{
    char buffer[40];
    std::snprintf(buffer,
                  sizeof buffer,
                  "%08zX-%04zX-4%03zX-A%03zX-%012zX",
                  n * 2654435761u,
                  n % 65536,
                  n % 4096,
                  (n * 7) % 4096,
                  static_cast<std::size_t>(n * 11400714819323198485ull));
    return buffer;
}

// One complete UUID line with its indent and line break. The modification count cycles from 1 to 9
// with n, and user, account and timestamp are constant to keep the output repeatable.
std::string uuidElement(std::size_t n, const char* indent)
{
    return std::string(indent) + "<UUID modifications=\"" + std::to_string(n % 9 + 1)
           + "\" userName=\"Admin\" accountName=\"Admin\" timestamp=\"2026-03-12T11:32:11\">" + uuid(n) + "</UUID>\n";
}

/// Per-unit sizes of the export: one unit is one base table with everything that belongs to it.
struct Shape
{
    // Other parts of the export name fields by number: join predicates and calculations use up to
    // field_2, and layout objects use field_0 to field_23. A smaller value than 24 would leave
    // objects referring to fields that are not written.
    std::size_t fieldsPerTable = 40;
    std::size_t layoutsPerTable = 2;
    std::size_t objectsPerLayout = 24;
    std::size_t scriptsPerTable = 4;
    std::size_t stepsPerScript = 25;
};

// Appends a whole document of `units` units, catalog by catalog and not unit by unit, so each loop
// walks all units again. The counts should arrive zeroed, since most of them are added to. The
// last stretch of text stays in the writer's buffer until it is flushed.
void writeExport(Utf16Writer& w, std::size_t units, SyntheticCounts& counts)
{
    const Shape shape;
    std::string& t = w.text();
    // Shared by all catalogs and raised with each UUID element; 0 is used for the document itself.
    // Adding an element with a UUID anywhere shifts the UUIDs of all that follow it.
    std::size_t serial = 1;
    t += "<?xml version=\"1.0\"?>\n<FMSaveAsXML version=\"2.2.3.0\" Source=\"22.0.6\" File=\"Synthetic.fmp12\" UUID=\""
         + uuid(0)
         + "\" locale=\"English\" Has_DDR_INFO=\"True\">\n\t<Structure membercount=\"1\">\n\t\t<AddAction "
           "membercount=\"9\">\n";

    t += "\t\t\t<BaseTableCatalog membercount=\"" + std::to_string(units) + "\">\n" + uuidElement(serial++, "\t\t\t\t");
    for (std::size_t u = 0; u < units; ++u) {
        // Table ids start at 129, and the table occurrences and field catalogs below repeat the
        // same 129 + u when they refer back to a table.
        t += "\t\t\t\t<BaseTable id=\"" + std::to_string(129 + u) + "\" comment=\"\" name=\"Table " + std::to_string(u)
             + "\">\n" + uuidElement(serial++, "\t\t\t\t\t") + "\t\t\t\t\t<TagList></TagList>\n\t\t\t\t</BaseTable>\n";
        w.maybeFlush();
    }
    t += "\t\t\t</BaseTableCatalog>\n";
    counts.tables = units;

    t += "\t\t\t<TableOccurrenceCatalog membercount=\"" + std::to_string(2 * units) + "\">\n";
    for (std::size_t u = 0; u < 2 * units; ++u) {
        // Gives each table two occurrences, a full round of tables apart. With 3 units, TO 1 and
        // TO 4 both stand for Table 1.
        const std::size_t table = u % units;
        t += "\t\t\t\t<TableOccurrence View=\"Full\" height=\"120\" id=\"" + std::to_string(1065089 + u)
             + "\" name=\"TO " + std::to_string(u) + "\" type=\"Local\">\n" + uuidElement(serial++, "\t\t\t\t\t")
             + "\t\t\t\t\t<BaseTableSourceReference type=\"BaseTableReference\">\n\t\t\t\t\t\t<BaseTableReference id=\""
             + std::to_string(129 + table) + "\" name=\"Table " + std::to_string(table) + "\" UUID=\"" + uuid(table)
             + "\"></BaseTableReference>\n\t\t\t\t\t</BaseTableSourceReference>\n\t\t\t\t\t<CoordRect top=\"20\" "
               "left=\"20\" "
               "bottom=\"131\" right=\"151\"></CoordRect>\n\t\t\t\t\t<Color red=\"120\" green=\"120\" blue=\"120\" "
               "alpha=\"1.00\"></Color>\n\t\t\t\t\t<TagList></TagList>\n\t\t\t\t</TableOccurrence>\n";
        w.maybeFlush();
    }
    t += "\t\t\t</TableOccurrenceCatalog>\n";

    t += "\t\t\t<FieldsForTables membercount=\"" + std::to_string(units) + "\">\n";
    for (std::size_t u = 0; u < units; ++u) {
        t += "\t\t\t\t<FieldCatalog>\n" + uuidElement(serial++, "\t\t\t\t\t") + "\t\t\t\t\t<TagList></TagList>\n"
             + "\t\t\t\t\t<BaseTableReference id=\"" + std::to_string(129 + u) + "\" name=\"Table " + std::to_string(u)
             + "\" UUID=\"" + uuid(u) + "\"></BaseTableReference>\n\t\t\t\t\t<ObjectList membercount=\""
             + std::to_string(shape.fieldsPerTable) + "\">\n";
        for (std::size_t f = 0; f < shape.fieldsPerTable; ++f) {
            // Every fifth field is a calculation, 8 of the 40. The data type follows the same
            // cycle, so the calculated fields are the ones typed Binary.
            const bool calculated = f % 5 == 4;
            const char* types[] = {"Text", "Number", "Date", "Timestamp", "Binary"};
            // Field ids count from 1 within each table while names count from 0, so field_0 has id
            // 1. The comment carries an escaped ampersand, which a reader has to decode.
            t += "\t\t\t\t\t\t<Field id=\"" + std::to_string(f + 1) + "\" name=\"field_" + std::to_string(f)
                 + "\" fieldtype=\"" + (calculated ? "Calculated" : "Normal") + "\" datatype=\"" + types[f % 5]
                 + "\" comment=\"Synthetic field " + std::to_string(f) + " &amp; notes\">\n"
                 + uuidElement(serial++, "\t\t\t\t\t\t\t");
            // Fields 1, 8, 15, 22, 29 and 36 get a calculated auto-enter value, field 0 a serial
            // number and the rest an empty entry. Field 29 is also a calculation, so it carries
            // two formulas in different elements.
            if (f % 7 == 1) {
                t +=
                    "\t\t\t\t\t\t\t<AutoEnter type=\"Calculated\" prohibitModification=\"False\" "
                    "overwriteExisting=\"True\" "
                    "alwaysEvaluate=\"False\">\n\t\t\t\t\t\t\t\t<Calculated "
                    "enable=\"True\">\n\t\t\t\t\t\t\t\t\t<Calculation>\n"
                    "\t\t\t\t\t\t\t\t\t\t<TableOccurrenceReference id=\"1065089\" name=\"TO 0\" UUID=\""
                    + uuid(u)
                    + "\"></TableOccurrenceReference>\n\t\t\t\t\t\t\t\t\t\t<Text><![CDATA[Let ( [ a = Self ; b = Get ( "
                      "CurrentTimestamp ) ] ; If ( IsEmpty ( a ) ; b ; a ) )]]></Text>\n"
                      "\t\t\t\t\t\t\t\t\t</Calculation>\n\t\t\t\t\t\t\t\t</Calculated>\n\t\t\t\t\t\t\t</AutoEnter>\n";
            } else if (f == 0) {
                t += "\t\t\t\t\t\t\t<AutoEnter type=\"SerialNumber\" "
                     "prohibitModification=\"True\">\n\t\t\t\t\t\t\t\t<SerialNumber "
                     "increment=\"1\" nextvalue=\"1001\" "
                     "generate=\"OnCreation\"></SerialNumber>\n\t\t\t\t\t\t\t</AutoEnter>\n";
            } else {
                t += "\t\t\t\t\t\t\t<AutoEnter type=\"\" prohibitModification=\"False\"></AutoEnter>\n";
            }
            t += "\t\t\t\t\t\t\t<Validation type=\"OnlyDuringDataEntry\" allowOverride=\"True\" notEmpty=\"False\" "
                 "unique=\"False\" existing=\"False\"></Validation>\n\t\t\t\t\t\t\t<Storage autoIndex=\"True\" "
                 "index=\"None\" "
                 "global=\"False\" maxRepetitions=\"1\">\n\t\t\t\t\t\t\t\t<LanguageReference name=\"English\" "
                 "id=\"21\"></LanguageReference>\n\t\t\t\t\t\t\t</Storage>\n";
            if (calculated) {
                // The formula holds a bare & and >, which the CDATA section allows; outside one
                // the ampersand would have to be escaped. The reference takes the current serial
                // without raising it, so it shares its UUID text with the next UUID element
                // written.
                t += "\t\t\t\t\t\t\t<Calculation>\n\t\t\t\t\t\t\t\t<TableOccurrenceReference id=\"1065089\" name=\"TO "
                     "0\" "
                     "UUID=\""
                     + uuid(u)
                     + "\"></TableOccurrenceReference>\n\t\t\t\t\t\t\t\t<DDRREF kind=\"ChunkList\" "
                       "hash=\"26631CDF3EEB0CE74C7FC665903CAC32\">_"
                     + uuid(serial)
                     + "_0</DDRREF>\n\t\t\t\t\t\t\t\t<Text><![CDATA["
                       "Case ( field_1 > 100 ; \"Large\" ; field_1 > 10 ; \"Medium\" ; \"Small\" ) & \" \" & "
                       "field_2]]></Text>\n"
                       "\t\t\t\t\t\t\t</Calculation>\n";
            }
            t += "\t\t\t\t\t\t\t<TagList></TagList>\n\t\t\t\t\t\t</Field>\n";
        }
        t += "\t\t\t\t\t</ObjectList>\n\t\t\t\t</FieldCatalog>\n";
        counts.fields += shape.fieldsPerTable;
        // Checked once per table and not per field, so the buffer can hold a full table's fields
        // beyond the threshold.
        w.maybeFlush();
    }
    t += "\t\t\t</FieldsForTables>\n";

    t += "\t\t\t<RelationshipCatalog membercount=\"" + std::to_string(units) + "\">\n";
    for (std::size_t u = 0; u < units; ++u) {
        // Joins the two occurrences of one table: with 3 units, relationship 2 links TO 1 to TO 4,
        // both based on Table 1. The names depend on the occurrence loop above writing 2 * units
        // entries in that order.
        t += "\t\t\t\t<Relationship id=\"" + std::to_string(u + 1) + "\">\n" + uuidElement(serial++, "\t\t\t\t\t")
             + "\t\t\t\t\t<LeftTable cascadeCreate=\"False\" cascadeDelete=\"False\" "
               "type=\"Local\">\n\t\t\t\t\t\t<TableOccurrenceReference "
               "id=\"1\" name=\"TO "
             + std::to_string(u) + "\"></TableOccurrenceReference>\n\t\t\t\t\t</LeftTable>\n"
             + "\t\t\t\t\t<RightTable cascadeCreate=\"True\" cascadeDelete=\"True\" "
               "type=\"Local\">\n\t\t\t\t\t\t<TableOccurrenceReference "
               "id=\"2\" name=\"TO "
             + std::to_string(units + u) + "\"></TableOccurrenceReference>\n\t\t\t\t\t</RightTable>\n"
             + "\t\t\t\t\t<JoinPredicateList membercount=\"2\">\n";
        // Two predicates per relationship, field_0 to field_1 and field_1 to field_2.
        for (int p = 0; p < 2; ++p) {
            t += "\t\t\t\t\t\t<JoinPredicate "
                 "type=\"Equal\">\n\t\t\t\t\t\t\t<LeftField>\n\t\t\t\t\t\t\t\t<FieldReference id=\"1\" "
                 "name=\"field_"
                 + std::to_string(p)
                 + "\"></FieldReference>\n\t\t\t\t\t\t\t</LeftField>\n\t\t\t\t\t\t\t<RightField>\n"
                   "\t\t\t\t\t\t\t\t<FieldReference id=\"2\" name=\"field_"
                 + std::to_string(p + 1)
                 + "\"></FieldReference>\n\t\t\t\t\t\t\t</RightField>\n\t\t\t\t\t\t</JoinPredicate>\n";
        }
        t += "\t\t\t\t\t</JoinPredicateList>\n\t\t\t\t\t<TagList></TagList>\n\t\t\t\t</Relationship>\n";
        w.maybeFlush();
    }
    t += "\t\t\t</RelationshipCatalog>\n";

    t += "\t\t\t<LayoutCatalog membercount=\"" + std::to_string(units * shape.layoutsPerTable) + "\">\n";
    for (std::size_t u = 0; u < units; ++u) {
        // A flat folder: this element is closed at once, the unit's layouts follow as siblings,
        // and the "--" marker after them ends the folder. Folders and markers are left out of both
        // the membercount and counts.layouts.
        t += "\t\t\t\t<Layout id=\"" + std::to_string(100000 + u) + "\" name=\"Folder " + std::to_string(u)
             + "\" isFolder=\"True\">\n" + uuidElement(serial++, "\t\t\t\t\t") + "\t\t\t\t</Layout>\n";
        for (std::size_t l = 0; l < shape.layoutsPerTable; ++l) {
            // Layout ids run on across units: unit 3, layout 1 gets 3 * 2 + 1 + 1 = 8. Folders
            // start at 100000 and markers at 200000, so the ranges stay apart as long as there are
            // fewer than 50,000 units.
            t += "\t\t\t\t<Layout id=\"" + std::to_string(u * shape.layoutsPerTable + l + 1) + "\" name=\"Layout "
                 + std::to_string(u) + "." + std::to_string(l)
                 + "\" width=\"1024\">\n\t\t\t\t\t<TableOccurrenceReference id=\"1065089\" name=\"TO "
                 + std::to_string(u)
                 + "\"></TableOccurrenceReference>\n\t\t\t\t\t<LayoutThemeReference id=\"1\" "
                   "name=\"com.filemaker.theme.apex_blue\"></LayoutThemeReference>\n\t\t\t\t\t<PartsList "
                   "membercount=\"2\">\n"
                   "\t\t\t\t\t\t<Part type=\"Header\" kind=\"1\">\n\t\t\t\t\t\t\t<Definition type=\"Header\" "
                   "kind=\"1\" size=\"80\" "
                   "absolute=\"0\" Options=\"0\"></Definition>\n\t\t\t\t\t\t</Part>\n\t\t\t\t\t\t<Part type=\"Body\" "
                   "kind=\"4\">\n"
                   "\t\t\t\t\t\t\t<Definition type=\"Body\" kind=\"4\" size=\"658\" absolute=\"80\" "
                   "Options=\"0\"></Definition>\n"
                   "\t\t\t\t\t\t\t<ObjectList membercount=\""
                 + std::to_string(shape.objectsPerLayout) + "\">\n";
            for (std::size_t o = 0; o < shape.objectsPerLayout; ++o) {
                // Objects are stacked 20 apart and 18 high, so object 3 spans 60 to 78. The last
                // of the 24 ends at 478, inside the body's height of 658.
                t += "\t\t\t\t\t\t\t\t<LayoutObject hash=\"F8E60479711C71FAF85C177D918368\" id=\""
                     + std::to_string(o + 1)
                     + "\" type=\"Edit Box\" name=\"\" kind=\"1\">\n\t\t\t\t\t\t\t\t\t<Bounds top=\""
                     + std::to_string(20 * o) + "\" left=\"20\" bottom=\"" + std::to_string(20 * o + 18)
                     + "\" right=\"300\"></Bounds>\n"
                     + "\t\t\t\t\t\t\t\t\t<Field>\n\t\t\t\t\t\t\t\t\t\t<FieldReference id=\""
                     + std::to_string(o % 40 + 1) + "\" name=\"field_" + std::to_string(o % 40)
                     + "\"></FieldReference>\n\t\t\t\t\t\t\t\t\t</Field>\n"
                     + "\t\t\t\t\t\t\t\t\t<LocalCSS>self { border-width: 1pt; padding: 2pt; }</LocalCSS>\n"
                     + "\t\t\t\t\t\t\t\t</LayoutObject>\n";
            }
            // The layout's own UUID comes after its parts here, unlike in the tables and scripts,
            // so a reader has to get past all the nested objects before it finds it.
            t += "\t\t\t\t\t\t\t</ObjectList>\n\t\t\t\t\t\t</Part>\n\t\t\t\t\t</PartsList>\n"
                 + uuidElement(serial++, "\t\t\t\t\t")
                 + "\t\t\t\t\t<Options hidden=\"False\">64708872193</Options>\n\t\t\t\t</Layout>\n";
            ++counts.layouts;
        }
        t += "\t\t\t\t<Layout id=\"" + std::to_string(200000 + u) + "\" name=\"--\" isFolder=\"Marker\"></Layout>\n";
        w.maybeFlush();
    }
    t += "\t\t\t</LayoutCatalog>\n";

    t += "\t\t\t<ScriptCatalog membercount=\"" + std::to_string(units * shape.scriptsPerTable) + "\">\n";
    for (std::size_t u = 0; u < units; ++u) {
        // Flat folders as FileMaker writes them, with one nested folder element now and then.
        t += "\t\t\t\t<Script id=\"" + std::to_string(500000 + u) + "\" name=\"Scripts " + std::to_string(u)
             + "\" isFolder=\"True\"></Script>\n";
        for (std::size_t s = 0; s < shape.scriptsPerTable; ++s) {
            // The first script of units 0, 10, 20 and so on is wrapped in a folder element that
            // really contains it. Unit 0 qualifies, so even the smallest export has both folder
            // forms.
            const bool nested = s == 0 && u % 10 == 0;
            if (nested) {
                t += "\t\t\t\t<Script id=\"" + std::to_string(600000 + u) + "\" name=\"Nested\" isFolder=\"True\">\n";
            }
            // Script ids number all scripts in one run from 1, which the steps section relies on.
            // Folders, nested folders, separators and markers start at 500000, 600000, 700000 and
            // 800000, which keeps ids distinct up to 100,000 units.
            t += "\t\t\t\t<Script id=\"" + std::to_string(u * shape.scriptsPerTable + s + 1) + "\" name=\"Script "
                 + std::to_string(u) + "." + std::to_string(s) + "\">\n" + uuidElement(serial++, "\t\t\t\t\t")
                 + "\t\t\t\t\t<Options hidden=\"False\" access=\"ReadWrite\" runwithfullaccess=\"False\" "
                   "compatibility=\"0\">0</Options>\n"
                 + "\t\t\t\t\t<TagList></TagList>\n\t\t\t\t</Script>\n";
            // Uses the same condition as the opening tag; if the two differed, the document would
            // no longer be well-formed.
            if (nested) {
                t += "\t\t\t\t</Script>\n";
            }
            ++counts.scripts;
        }
        t += "\t\t\t\t<Script id=\"" + std::to_string(700000 + u) + "\" name=\"-\" isSeparatorItem=\"True\"></Script>\n"
             + "\t\t\t\t<Script id=\"" + std::to_string(800000 + u) + "\" name=\"--\" isFolder=\"Marker\"></Script>\n";
        w.maybeFlush();
    }
    t += "\t\t\t</ScriptCatalog>\n";

    t += "\t\t\t<ValueListCatalog membercount=\"" + std::to_string(units) + "\">\n";
    for (std::size_t u = 0; u < units; ++u) {
        // Even units are custom lists and odd ones take their values from a field. The next loop
        // repeats this rule through its step of two, so both have to change together.
        t += "\t\t\t\t<ValueList id=\"" + std::to_string(u + 1) + "\" name=\"List " + std::to_string(u)
             + "\">\n\t\t\t\t\t<Source value=\"" + (u % 2 == 0 ? "Custom" : "FromField") + "\"></Source>\n"
             + uuidElement(serial++, "\t\t\t\t\t") + "\t\t\t\t</ValueList>\n";
        ++counts.valueLists;
    }
    t += "\t\t\t</ValueListCatalog>\n\t\t\t<OptionsForValueLists membercount=\"" + std::to_string(units) + "\">\n";
    // Visits just the custom lists: with 3 units, u is 0 and 2, which gives lists 1 and 3.
    for (std::size_t u = 0; u < units; u += 2) {
        // The values are separated by character references for a carriage return. A raw one would
        // be normalized to a line feed by an XML parser.
        t += "\t\t\t\t<ValueList>\n\t\t\t\t\t<ValueListReference id=\"" + std::to_string(u + 1) + "\" name=\"List "
             + std::to_string(u)
             + "\"></ValueListReference>\n\t\t\t\t\t<Source value=\"Custom\"></Source>\n\t\t\t\t\t<CustomValues>\n"
               "\t\t\t\t\t\t<Text>Open&#13;Paid&#13;Void&#13;Disputed</Text>\n\t\t\t\t\t</CustomValues>\n\t\t\t\t</"
               "ValueList>\n";
        w.maybeFlush();
    }
    t += "\t\t\t</OptionsForValueLists>\n";

    t += "\t\t\t<CustomFunctionsCatalog membercount=\"" + std::to_string(units)
         + "\">\n\t\t\t\t<ObjectList membercount=\"" + std::to_string(units) + "\">\n";
    for (std::size_t u = 0; u < units; ++u) {
        t += "\t\t\t\t\t<CustomFunction id=\"" + std::to_string(u + 1) + "\" name=\"Function" + std::to_string(u)
             + "\" access=\"All\">\n" + uuidElement(serial++, "\t\t\t\t\t\t") + "\t\t\t\t\t\t<Display>Function"
             + std::to_string(u)
             + " ( text ; count )</Display>\n\t\t\t\t\t\t<ObjectList membercount=\"2\">\n\t\t\t\t\t\t\t<Parameter "
               "name=\"text\"></Parameter>\n\t\t\t\t\t\t\t<Parameter "
               "name=\"count\"></Parameter>\n\t\t\t\t\t\t</ObjectList>\n"
               "\t\t\t\t\t</CustomFunction>\n";
        ++counts.customFunctions;
        w.maybeFlush();
    }
    t += "\t\t\t\t</ObjectList>\n\t\t\t</CustomFunctionsCatalog>\n";

    // Script steps make up much of a real export; the parser reads past them.
    t += "\t\t\t<StepsForScripts membercount=\"" + std::to_string(units * shape.scriptsPerTable) + "\">\n";
    // One flat loop over all scripts, whose u + 1 equals the id from the script catalog: script 2
    // of unit 1 is number 6 here, and both places give id 7.
    for (std::size_t u = 0; u < units * shape.scriptsPerTable; ++u) {
        t += "\t\t\t\t<Script>\n\t\t\t\t\t<ScriptReference id=\"" + std::to_string(u + 1)
             + "\" name=\"Script\"></ScriptReference>\n" + "\t\t\t\t\t<ObjectList membercount=\""
             + std::to_string(shape.stepsPerScript) + "\">\n";
        for (std::size_t s = 0; s < shape.stepsPerScript; ++s) {
            // The é and € are the only non-ASCII characters in the export. They make the writer
            // decode two-byte and three-byte sequences, and they make the UTF-8 size differ from
            // the character count.
            t += "\t\t\t\t\t\t<Step hash=\"1BDBD27B56FC99E7AC2A9C569D3E33\" index=\"" + std::to_string(s)
                 + "\" id=\"141\" name=\"Set Variable\" enable=\"True\">\n" + uuidElement(serial++, "\t\t\t\t\t\t\t")
                 + "\t\t\t\t\t\t\t<ParameterValues membercount=\"2\">\n\t\t\t\t\t\t\t\t<Parameter type=\"Variable\">\n"
                   "\t\t\t\t\t\t\t\t\t<Name "
                   "value=\"$value\"></Name>\n\t\t\t\t\t\t\t\t\t<Calculation><Text><![CDATA[Get ( "
                   "ScriptParameter ) & \"é€\"]]></Text></Calculation>\n\t\t\t\t\t\t\t\t</Parameter>\n"
                   "\t\t\t\t\t\t\t</ParameterValues>\n\t\t\t\t\t\t</Step>\n";
        }
        t += "\t\t\t\t\t</ObjectList>\n\t\t\t\t</Script>\n";
        w.maybeFlush();
    }
    // Closes the elements opened by the header at the top, in reverse order.
    t += "\t\t\t</StepsForScripts>\n\t\t</AddAction>\n\t</Structure>\n</FMSaveAsXML>\n";
}

} // namespace

// The target is approximate, and at least one unit is written however small it is. An unwritable
// path ends in the runtime_error thrown by Utf16Writer.
SyntheticCounts writeSyntheticExport(const std::filesystem::path& file, std::size_t utf8Bytes)
{
    // Measure one unit, then write as many as fit.
    std::size_t perUnit = 0;
    {
        // The counts of the two trial exports are discarded; only the text sizes matter.
        SyntheticCounts one;
        SyntheticCounts two;
        // Both trial writers use the target file itself. The enclosing block makes them flush and
        // close before the final writer opens and truncates it; if they lived longer, their last
        // flush would land in the finished export.
        Utf16Writer a(file);
        writeExport(a, 1, one);
        const std::size_t oneBytes = a.utf8Bytes();
        Utf16Writer b(file);
        writeExport(b, 2, two);
        // The difference cancels the text that does not depend on the unit count, such as the
        // header and catalog tags. It is an estimate: the second unit has no nested folder and no
        // custom values, and later units have longer numbers.
        perUnit = b.utf8Bytes() - oneBytes;
    }
    SyntheticCounts counts;
    Utf16Writer writer(file);
    // Rounds down to whole units. The divisor cannot be zero, since a second unit always adds
    // text.
    writeExport(writer, std::max<std::size_t>(1, utf8Bytes / perUnit), counts);
    // Read while the writer is still alive, which is fine because pending text is included. The
    // rest reaches the file when the writer is destroyed on return.
    counts.utf8Bytes = writer.utf8Bytes();
    return counts;
}

} // namespace sw::bench
