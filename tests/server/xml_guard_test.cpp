/*
 * Tests CheckXmlShape, a check run before parsing that returns std::nullopt for a document within
 * the XmlLimits and otherwise a reason text. It must accept what the client's report builder
 * writes and markup characters inside quotes. It must refuse deep or oversized nesting, comments,
 * CDATA, DOCTYPE, processing instructions and broken structure, each with its exact message. One
 * test parses an accepted document with TinyXML to show that the depth the guard counted is the
 * depth the parser builds.
 */
#include <gtest/gtest.h>
#include <tinyxml.h>

#include "server_test_support.h"
#include "xml_guard.h"

namespace updrift::server {
namespace {

// Builds "<r>" followed by `depth` copies of `open` with no end tags. The document is never
// well-formed, so each case checks which refusal comes first.
std::string Nested(const std::string& open, int depth) {
    std::string text = "<r>";
    for (int i = 0; i < depth; ++i) text += open;
    return text;
}

TEST(XmlGuardTest, AcceptsWhatTheClientWrites) {
    test::ClientReport report;
    // Ampersand, angle brackets and quotes in the fields must survive the client's escaping and
    // still pass the guard.
    report.detected = {{"file", "A & B <C>", "\"Quoted\" 'Co'", "1.0"}};
    report.hide_ids = {"x|y"};
    EXPECT_EQ(CheckXmlShape(test::BuildClientReport(report), XmlLimits{}), std::nullopt);
}

TEST(XmlGuardTest, AcceptsQuotedMarkupCharactersAndEmptyElements) {
    const char* documents[] = {
        "<r a=\"x > y\" b='/>'><c/><d x=\"1\"/><e></e></r>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<r>text > more</r>\n",
        "\xEF\xBB\xBF<r/>",
    };
    for (const char* document : documents) {
        EXPECT_EQ(CheckXmlShape(document, XmlLimits{}), std::nullopt) << document;
    }
}

struct Refusal {
    const char* what;
    std::string document;
    const char* reason;
};

TEST(XmlGuardTest, RefusesWhatCouldHurtTheParserOrIsNotPlainXml) {
    // The first case nests 33 <a> elements inside <r>, beyond the default depth. A quoted "/>"
    // must not end an element, so 100 levels of it are still refused. A '<' is refused even inside
    // a quoted attribute, while '>' and '/>' are accepted there.
    const Refusal cases[] = {
        {"nesting past the limit", Nested("<a>", 33), "elements nested too deeply"},
        {"nesting hidden behind a quoted />", Nested("<a x=\"/>\">", 100),
         "elements nested too deeply"},
        {"nesting hidden behind a quoted end tag", Nested("<a x='</a>'>", 100),
         "\"<\" inside a tag"},
        {"comment", "<r><!-- <a> --></r>",
         "comments, CDATA, DOCTYPE and instructions are not accepted"},
        {"CDATA", "<r><![CDATA[<a>]]></r>",
         "comments, CDATA, DOCTYPE and instructions are not accepted"},
        {"DOCTYPE", "<!DOCTYPE r><r/>",
         "comments, CDATA, DOCTYPE and instructions are not accepted"},
        {"instruction", "<r><?php x ?></r>",
         "comments, CDATA, DOCTYPE and instructions are not accepted"},
        {"declaration with a '>'", "<?xml version=\"1>\"?><r/>", "malformed XML declaration"},
        {"'<' starting no tag", "<r>< a/></r>", "\"<\" that starts no tag"},
        {"end tag first", "</r>", "end tag without a start tag"},
        {"unclosed root", "<r><a></a>", "document ends inside an element"},
        {"cut inside a tag", "<r><a x=\"1", "document ends inside a tag"},
        {"two roots", "<r/><r/>", "more than one root element"},
        {"nothing", "   ", "no root element"},
        {"text before the root", "junk<r/>", "text outside the root element"},
    };
    for (const Refusal& c : cases) {
        auto problem = CheckXmlShape(c.document, XmlLimits{});
        ASSERT_TRUE(problem.has_value()) << c.what;
        EXPECT_EQ(*problem, c.reason) << c.what;
    }
}

TEST(XmlGuardTest, CountsElementsAgainstTheLimit) {
    XmlLimits limits;
    // The limit is inclusive: r, a and b make three elements and pass, and a fourth fails.
    limits.max_elements = 3;
    EXPECT_EQ(CheckXmlShape("<r><a/><b/></r>", limits), std::nullopt);
    EXPECT_EQ(CheckXmlShape("<r><a/><b/><c/></r>", limits), "too many elements");
}

TEST(XmlGuardTest, DepthAtTheLimitIsAcceptedAndParsesCompletely) {
    XmlLimits limits;
    limits.max_depth = 40;
    std::string document;
    for (int i = 0; i < 40; ++i) document += "<a x=\"/>\">";
    for (int i = 0; i < 40; ++i) document += "</a>";
    ASSERT_EQ(CheckXmlShape(document, limits), std::nullopt);
    // What the guard counted is what the parser builds.
    TiXmlDocument parsed;
    parsed.Parse(document.c_str(), nullptr, TIXML_ENCODING_UTF8);
    ASSERT_FALSE(parsed.Error());
    int depth = 0;
    // Follows first children down from the root. Each "<a x=\"/>\">" must be an open element for
    // TinyXML as well.
    for (const TiXmlElement* e = parsed.RootElement(); e; e = e->FirstChildElement()) ++depth;
    EXPECT_EQ(depth, 40);
    // Wrapping the document once more gives 41 levels, one past the limit.
    document.insert(0, "<a>");
    document += "</a>";
    EXPECT_EQ(CheckXmlShape(document, limits), "elements nested too deeply");
}

TEST(XmlGuardTest, CommentsOnlyWhereAllowed) {
    XmlLimits limits;
    limits.allow_comments = true;
    // With comments allowed, tags inside a comment are not counted. An unclosed comment and CDATA
    // are still refused.
    EXPECT_EQ(CheckXmlShape("<!-- top --><r><!-- <a><a><a> --></r>", limits), std::nullopt);
    EXPECT_EQ(CheckXmlShape("<r><!-- never closed <a>", limits), "document ends inside a comment");
    EXPECT_EQ(CheckXmlShape("<r><!-- fine --><![CDATA[x]]></r>", limits),
              "comments, CDATA, DOCTYPE and instructions are not accepted");
}

}  // namespace
}  // namespace updrift::server
