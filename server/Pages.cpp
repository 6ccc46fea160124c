/*
 * Builds every HTML page of the site as a string. Layout wraps each body in the shared head,
 * header and navigation, and each page function escapes client text with Escape before composing
 * its body. Chart and Community put the SVG bars from ExperienceBars above the rank table from
 * ChartTable. Taught questions pass through DisplayForm before escaping, so they read as the pet
 * shows them. The stylesheet is a constant served next to the pages.
 */
#include "Pages.h"

#include "text/Markup.h"

#include <algorithm>

namespace zuzu::server::pages {
namespace {

std::string Num(std::int64_t v) {
    return std::to_string(v);
}

// The three links in the header of every page that Layout builds.
const char* const kNavigation = "<nav><a href=\"/Zuzu/addrecord/chart.php\">排行榜</a>"
                                "<a href=\"/phpBB/index.php\">社区</a>"
                                "<a href=\"/Zuzu/upload/knowledge.aiml\">共享知识</a></nav>";

// Ranks count up from firstRank row by row, so page 3 at 100 rows a page starts at 201; pet and
// owner names are escaped, numbers are not.
std::string ChartTable(const std::vector<ChartRow>& rows, std::int64_t firstRank) {
    std::string out = "<table class=\"chart\"><thead><tr><th class=\"n\">名次</th><th>宠物</th>"
                      "<th>主人</th><th class=\"n\">经验</th><th class=\"n\">年龄（天）</th>"
                      "<th class=\"n\">天使</th><th class=\"n\">恶魔</th></tr></thead><tbody>";
    std::int64_t rank = firstRank;
    for (const auto& r : rows) {
        out += "<tr><td class=\"rank\">" + Num(rank++) + "</td><td>" + Escape(r.petName) +
               "</td><td>" + Escape(r.owner) + "</td><td class=\"n\">" + Num(r.scores.exp) +
               "</td><td class=\"n\">" + Num(r.scores.age) + "</td><td class=\"n\">" +
               Num(r.scores.angel) + "</td><td class=\"n\">" + Num(r.scores.devil) + "</td></tr>";
    }
    out += "</tbody></table>";
    return out;
}

std::string NumberInput(const char* name, const char* label, std::int32_t value) {
    // The maxlength of 10 matches the ten digits that ParseWhole accepts.
    return std::string("<label>") + label + " <input type=\"text\" name=\"" + name + "\" value=\"" +
           Num(value) + "\" inputmode=\"numeric\" maxlength=\"10\"></label>";
}

} // namespace

std::string Shorten(std::string_view utf8, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Only lead bytes are counted. When the character after the first maxChars begins, the
        // text is cut just before it. With maxChars 8, a nine-character Chinese name is cut after
        // 24 bytes and gets "…", while an eight-character name comes back whole.
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && chars++ == maxChars) {
            return std::string(utf8.substr(0, i)) + "…";
        }
    }
    return std::string(utf8);
}

std::string DisplayForm(std::string_view utf8) {
    auto isWide = [](unsigned char c) { return c >= 0x80; };
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // A run of blanks after a byte of 0x80 or above is dropped when the next non-blank byte is
        // also 0x80 or above, or when the text ends there. "你 好 a" becomes "你好 a", since the blank
        // before the ASCII "a" stays.
        if (utf8[i] == ' ' && !out.empty() && isWide(static_cast<unsigned char>(out.back()))) {
            auto next = utf8.find_first_not_of(' ', i);
            if (next == std::string_view::npos || isWide(static_cast<unsigned char>(utf8[next]))) {
                // Setting i to one before the next non-blank byte lets the loop's ++i land on it;
                // at the end of the text, the loop ends.
                i = (next == std::string_view::npos ? utf8.size() : next) - 1;
                continue;
            }
        }
        out.push_back(utf8[i]);
    }
    // Trailing blanks go; leading blanks are kept, because a blank with nothing before it in out
    // is never dropped.
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

std::string Escape(std::string_view text) {
    // With quotes escaped too, the result may sit inside a quoted attribute value as well as in
    // text.
    return text::EscapeMarkup(text, true);
}

std::string Layout(std::string_view title, std::string_view body) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width\">"
                      "<link rel=\"stylesheet\" href=\"/zuzu.css\"><title>";
    // Title and body are inserted as given, so callers pass only fixed or already escaped text.
    out += title;
    out += " - Zuzu</title></head><body><header><span class=\"brand\">Zuzu 精灵社区</span>";
    out += kNavigation;
    out += "</header><main>";
    out += body;
    out += "</main></body></html>\n";
    return out;
}

std::string RegistrationForm() {
    // Posts Name, Petname and the four scores to logon.php; the scores start at 0.
    return Layout(
        "注册排行榜",
        "<h1>注册排行榜</h1>"
        "<p>欢迎！填好主人和宠物的名字，点“注册”，你的宠物就会出现在排行榜上。"
        "精灵会替你填好这些格子。</p>"
        "<form method=\"post\" action=\"/Zuzu/addrecord/logon.php\" class=\"card\">"
        "<label>主人 <input type=\"text\" name=\"Name\" maxlength=\"256\" required></label>"
        "<label>宠物 <input type=\"text\" name=\"Petname\" maxlength=\"256\" required></label>" +
            NumberInput("Exp", "经验", 0) + NumberInput("Angel", "天使", 0) +
            NumberInput("Devil", "恶魔", 0) + NumberInput("Age", "年龄（天）", 0) +
            "<button type=\"submit\">注册</button></form>"
            "<p class=\"note\">注册只需要一次。这个浏览器会记住你是宠物的主人，"
            "以后只有它能提交这只宠物的成绩。</p>");
}

std::string Registered(std::int64_t id) {
    // The id appears twice: once in the text and once in a read-only field of a GET form that
    // points at the chart.
    return Layout("注册成功",
                  "<h1>注册成功！</h1><p>你的宠物编号是 <strong>" + Num(id) +
                      "</strong>，请记住它。</p>"
                      "<form class=\"card\" action=\"/Zuzu/addrecord/chart.php\" method=\"get\">"
                      "<label>编号 <input type=\"text\" name=\"IDfield\" value=\"" +
                      Num(id) +
                      "\" readonly></label>"
                      "</form><p><a href=\"/Zuzu/addrecord/chart.php\">去看排行榜</a></p>");
}

std::string SubmissionForm(std::int64_t id, const Scores& s) {
    // The scores come back as hidden fields, and the pet number is typed into _login; the form
    // posts to the same logon.php as registration.
    return Layout("提交成绩",
                  "<h1>提交成绩</h1><p>宠物 " + Num(id) +
                      " 要提交的成绩：</p>"
                      "<table class=\"scores\"><tr><th>经验</th><td>" +
                      Num(s.exp) + "</td></tr><tr><th>天使</th><td>" + Num(s.angel) +
                      "</td></tr><tr><th>恶魔</th><td>" + Num(s.devil) +
                      "</td></tr><tr><th>年龄（天）</th><td>" + Num(s.age) +
                      "</td></tr></table>"
                      "<form method=\"post\" action=\"/Zuzu/addrecord/logon.php\" class=\"card\">"
                      "<input type=\"hidden\" name=\"Exp\" value=\"" +
                      Num(s.exp) + "\"><input type=\"hidden\" name=\"Angel\" value=\"" +
                      Num(s.angel) + "\"><input type=\"hidden\" name=\"Devil\" value=\"" +
                      Num(s.devil) + "\"><input type=\"hidden\" name=\"Age\" value=\"" +
                      Num(s.age) +
                      "\"><label>宠物编号 <input type=\"text\" name=\"_login\" maxlength=\"10\" "
                      "inputmode=\"numeric\"></label><button type=\"submit\">提交</button></form>");
}

std::string ScoresSaved(std::int64_t id) {
    return Layout("成绩已提交", "<h1>成绩已提交</h1><p>宠物 " + Num(id) +
                                    " 的新成绩已经记下了。</p><p><a "
                                    "href=\"/Zuzu/addrecord/chart.php\">去看排行榜</a></p>");
}

std::string ExperienceBars(const std::vector<ChartRow>& rows, std::size_t maxBars) {
    const std::size_t n = std::min(rows.size(), maxBars);
    if (n == 0) {
        return {};
    }
    // top starts at 1, so there is no division by zero when every shown pet has 0 or less
    // experience.
    std::int64_t top = 1;
    for (std::size_t i = 0; i < n; ++i) {
        top = std::max<std::int64_t>(top, rows[i].scores.exp);
    }
    // The label column, the bar area and the value column add up to a width of 680, the same as
    // the max-width in the stylesheet.
    constexpr int kLabel = 150, kBarArea = 440, kRow = 22, kValue = 90;
    const int height = static_cast<int>(n) * kRow + 8;
    std::string out = "<svg class=\"bars\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" "
                      "aria-label=\"经验\" viewBox=\"0 0 " +
                      Num(kLabel + kBarArea + kValue) + " " + Num(height) + "\" width=\"100%\">";
    for (std::size_t i = 0; i < n; ++i) {
        const auto& r = rows[i];
        const int y = static_cast<int>(i) * kRow + 4;
        // Bars scale against the highest shown value with at least 1 unit of width. With top 2000
        // and exp 500, the bar is 500*440/2000 = 110 wide. The product stays within 64 bits
        // because exp is a 32-bit value.
        const auto w = std::max<std::int64_t>(1, r.scores.exp * kBarArea / top);
        // Labels are cut to 8 characters so they fit the 150-unit label column.
        std::string name = Shorten(r.petName, 8);
        // The first three bars are orange and the rest blue; each value is drawn 6 units past the
        // end of its bar.
        out += "<text x=\"" + Num(kLabel - 8) + "\" y=\"" + Num(y + 15) +
               "\" text-anchor=\"end\" font-size=\"13\" fill=\"#333\">" + Escape(name) +
               "</text><rect x=\"" + Num(kLabel) + "\" y=\"" + Num(y + 2) + "\" width=\"" + Num(w) +
               "\" height=\"" + Num(kRow - 6) + "\" rx=\"3\" fill=\"" +
               (i < 3 ? "#e8833a" : "#4a90d9") + "\"></rect><text x=\"" + Num(kLabel + w + 6) +
               "\" y=\"" + Num(y + 15) + "\" font-size=\"12\" fill=\"#555\">" + Num(r.scores.exp) +
               "</text>";
    }
    out += "</svg>";
    return out;
}

std::string Chart(const std::vector<ChartRow>& rows, std::int64_t page, std::int64_t pageSize,
                  bool morePages) {
    std::string body = "<h1>宠物排行榜</h1><p>宠物按经验排名。";
    if (page > 1) {
        body += "第 " + Num(page) + " 页。";
    }
    body += "</p>";
    if (rows.empty()) {
        body += "<p class=\"note\">这一页还没有宠物。</p>";
    } else {
        // Only the first 20 rows of a page get bars; the table below lists them all.
        body += "<figure>" + ExperienceBars(rows, 20) + "</figure>";
        // The first rank continues across pages: page 2 at 100 a page starts at 101.
        body += ChartTable(rows, (page - 1) * pageSize + 1);
    }
    body += "<nav class=\"pages\">";
    // There is no previous link on page 1, and the next link depends only on morePages from the
    // caller.
    if (page > 1) {
        body += "<a href=\"/Zuzu/addrecord/chart.php?page=" + Num(page - 1) + "\">上一页</a>";
    }
    if (morePages) {
        body += "<a href=\"/Zuzu/addrecord/chart.php?page=" + Num(page + 1) + "\">下一页</a>";
    }
    body += "</nav>";
    return Layout("排行榜", body);
}

std::string ThankYou(const TaughtPair& pair, std::int64_t teachers) {
    // The question is reduced to its display form before escaping; answers are escaped as they
    // stand.
    std::string body = "<h1>谢谢你教我！</h1><p>新知识：<q>" + Escape(DisplayForm(pair.question)) +
                       "</q></p><ul class=\"answers\">";
    for (const auto& a : pair.answers) {
        body += "<li>" + Escape(a) + "</li>";
    }
    body += "</ul><p>";
    // Two teachers is the point at which this page says a pair enters the shared knowledge.
    body += teachers >= 2 ? "已经有 " + Num(teachers) + " 只宠物教过这句话，它会进入共享知识。"
                          : std::string("再有一只宠物教同样的话，它就会进入共享知识。");
    body += "</p>";
    return Layout("谢谢", body);
}

std::string Community(const std::vector<QuestionCount>& questions,
                      const std::vector<ChartRow>& topPets) {
    std::string body = "<h1>精灵论坛</h1><section><h2>最近大家教得最多的问题</h2>";
    if (questions.empty()) {
        body += "<p class=\"note\">最近还没有人教过精灵。</p>";
    } else {
        body += "<table class=\"questions\"><thead><tr><th>问题</th><th "
                "class=\"n\">教过的宠物</th></tr>"
                "</thead><tbody>";
        for (const auto& q : questions) {
            // Each question row shows the teacher count that the storage summed for it.
            body += "<tr><td>" + Escape(DisplayForm(q.question)) + "</td><td class=\"n\">" +
                    Num(q.teachers) + "</td></tr>";
        }
        body += "</tbody></table>";
    }
    body += "</section><section><h2>排行榜前十</h2>";
    if (topPets.empty()) {
        body += "<p class=\"note\">还没有宠物注册。</p>";
    } else {
        // Top pets are ranked from 1 and get at most 10 bars.
        body += ExperienceBars(topPets, 10) + ChartTable(topPets, 1);
    }
    body += "<p><a href=\"/Zuzu/addrecord/chart.php\">完整排行榜</a></p></section>"
            "<section><h2>共享知识</h2><p>至少两只宠物教过的对话，合成一个知识库文件"
            "（AIML，GBK 编码），放进精灵的知识库文件夹就能用。</p>"
            "<p><a class=\"button\" href=\"/Zuzu/upload/knowledge.aiml\">下载共享知识</a>"
            "</p></section>";
    return Layout("论坛", body);
}

// Title and message go in unescaped, so they must be fixed text or already escaped.
std::string Problem(std::string_view title, std::string_view message) {
    std::string body = "<h1>";
    body += title;
    body += "</h1><p>";
    body += message;
    body += "</p><p><a href=\"/Zuzu/addrecord/chart.php\">回到排行榜</a></p>";
    return Layout(title, body);
}

std::string_view Stylesheet() {
    // A raw string literal has static storage, so the returned view stays valid for the life of
    // the program.
    return R"(body{margin:0;font-family:"WenQuanYi Micro Hei","Noto Sans CJK SC",sans-serif;background:#f6f4ef;color:#222}
header{background:#3d6b99;color:#fff;padding:10px 24px;display:flex;align-items:center;gap:24px}
header .brand{font-weight:bold;font-size:18px}
header nav a{color:#fff;margin-right:16px;text-decoration:none}
header nav a:hover{text-decoration:underline}
main{max-width:900px;margin:0 auto;padding:16px 24px}
h1{font-size:24px;color:#3d6b99}
h2{font-size:18px;border-bottom:2px solid #e0dccf;padding-bottom:4px}
table{border-collapse:collapse;background:#fff;width:100%;margin:8px 0}
th,td{border-bottom:1px solid #e6e2d6;padding:5px 8px;text-align:left}
thead th{background:#e9eef5}
td{overflow-wrap:anywhere}
td.n,td.rank,th.n{text-align:right;font-variant-numeric:tabular-nums}
svg.bars{max-width:680px;display:block}
table.scores{width:auto}
figure{margin:8px 0;background:#fff;padding:8px;border:1px solid #e6e2d6;overflow-x:auto}
.card{background:#fff;border:1px solid #e6e2d6;padding:16px;display:grid;gap:10px;max-width:420px}
.card label{display:grid;grid-template-columns:110px 1fr;align-items:center}
input{padding:4px;font-size:14px}
button,.button{background:#3d6b99;color:#fff;border:0;padding:6px 16px;font-size:14px;text-decoration:none;display:inline-block;border-radius:3px}
nav.pages a{margin-right:16px}
.note{color:#666}
)";
}

} // namespace zuzu::server::pages
