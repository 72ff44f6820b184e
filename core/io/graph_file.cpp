/*
 * Prints a list of network edges as GraphML or SIF on a stream that the caller opened and keeps.
 * Both writers follow the order of the list and turn column numbers into labels through NameOf.
 * They differ in how a label is made fit for the format: GraphML labels go through Xml, SIF labels
 * have their tabs and line ends blanked.
 */
#include "core/io/graph_file.h"

#include <set>
#include <string>

namespace trellin {

namespace {
// Columns count from 1: column 3 is names[2], or V3 when names is empty. A list that is not empty
// must reach the highest column the edges use.
std::string NameOf(const NetworkStyle& style, int column) {
  return style.names.empty() ? "V" + std::to_string(column) : style.names[column - 1];
}

// Text as XML character data or an attribute value; the control
// characters XML 1.0 cannot hold become '?'.
std::string Xml(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Without the cast, a UTF-8 byte such as 0xc3 is negative where char is signed, and the
    // control character test below would turn it into '?'.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      out += '?';
    } else {
      out += c;
    }
  }
  return out;
}
}  // namespace

void WriteGraphml(const std::vector<NetworkEdgeLine>& edges, bool sizeColumn,
                  const NetworkStyle& style, FILE* out) {
  fputs(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
      "  <key id=\"name\" for=\"node\" attr.name=\"name\" attr.type=\"string\"/>\n"
      "  <key id=\"column\" for=\"node\" attr.name=\"column\" attr.type=\"int\"/>\n"
      "  <key id=\"pip\" for=\"edge\" attr.name=\"pip\" attr.type=\"double\"/>\n",
      out);
  if (sizeColumn)
    fputs("  <key id=\"size\" for=\"edge\" attr.name=\"max_regressors\" attr.type=\"int\"/>\n",
          out);
  fputs("  <graph id=\"network\" edgedefault=\"directed\">\n", out);
  // A column met in several edges must give one node only: edges 3 to 1 and 3 to 2 give n1, n2 and
  // n3, in ascending order.
  std::set<int> nodes;
  for (const NetworkEdgeLine& e : edges) {
    nodes.insert(e.response);
    nodes.insert(e.variable);
  }
  for (int v : nodes)
    fprintf(out,
            "    <node id=\"n%d\"><data key=\"name\">%s</data><data key=\"column\">%d</data>"
            "</node>\n",
            v, Xml(NameOf(style, v)).c_str(), v);
  for (const NetworkEdgeLine& e : edges) {
    fprintf(out, "    <edge source=\"n%d\" target=\"n%d\"><data key=\"pip\">%s</data>", e.response,
            e.variable, e.pipText->c_str());
    // Must keep the same condition as the key declaration above, since GraphML data refers to a
    // declared key.
    if (sizeColumn) fprintf(out, "<data key=\"size\">%d</data>", e.maxRegressors);
    fputs("</edge>\n", out);
  }
  fputs("  </graph>\n</graphml>\n", out);
}

void WriteSif(const std::vector<NetworkEdgeLine>& edges, const NetworkStyle& style, FILE* out) {
  auto plain = [](std::string name) {
    for (char& c : name)
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return name;
  };
  for (const NetworkEdgeLine& e : edges)
    fprintf(out, "%s\tselects\t%s\n", plain(NameOf(style, e.response)).c_str(),
            plain(NameOf(style, e.variable)).c_str());
}

}  // namespace trellin
