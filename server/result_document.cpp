/*
 * Writes the client's answer to a scan. It starts with one result element holding the results URL
 * and the two counts. Then comes one item for each finding with an offered release, giving the
 * product name, version and release id.
 */
#include "result_document.h"

#include "xml_writer.h"

namespace updrift::server {

std::string BuildResultDocument(const TrackingOutcome& outcome, std::string_view results_url) {
    XmlWriter writer;
    writer.Open("up_drift_result");
    std::string new_updates = std::to_string(outcome.new_updates);
    std::string beta_updates = std::to_string(outcome.beta_updates);
    writer.Empty(
        "result",
        {{"url", results_url}, {"new_updates", new_updates}, {"beta_updates", beta_updates}});
    for (const ProgramFinding& finding : outcome.programs) {
        // Findings without an offered release send no item.
        if (!finding.offered)
            continue;
        writer.Open("item");
        // The name goes back as the report spelled it: the client finds its program by it.
        writer.TextElement("product_name", finding.product_name);
        writer.TextElement("version", finding.offered->version);
        writer.TextElement("id", finding.offered->release_id);
        writer.Close();
    }
    return writer.Finish();
}

}  // namespace updrift::server
