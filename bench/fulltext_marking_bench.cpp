// Searching inside one chapter and marking its hits, on generated chapters of 10, 50 and 200 KB
// (UTF-16 bytes) of paragraph markup: the hit ranges sent to the reader (SearchInText), the
// chapter marked with numbered hits (SearchInText, then WrapHitsWithIds) and the text marked
// for a catalogue (HighlightQueryInText).
#include <benchmark/benchmark.h>

#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "storage/fulltext/hit_marking.h"
#include "storage/fulltext/text_search.h"

namespace {

// A few hundred characters of classical texts, so that one- and two-character terms recur as
// they do in a real chapter.
constexpr std::u16string_view kCharacters =
    u"之不以而其也者人有為於子曰無所一天下大王中民乃與此上可是若如道得生知言時日行心事己"
    u"見自然君臣後年正相公國聞何今長及父吾出用夫能故從方至當將則又成明德萬分同名物使皆士"
    u"山水月風雲春秋東西南北古今書禮樂文武仁義信學問治家身命性情氣理陰陽五行金木火土兵"
    u"亡死存安危難易高下前先千百十二三四六七八九來往去入在已未必欲求終始知乎哉焉矣耳";

// Words that recur, among them near misses of the fuzzy query.
constexpr std::u16string_view kWords[] = {u"天下", u"君臣", u"父子", u"天下之民", u"天下民", u"天之下民", u"子曰"};

// Paragraphs of 40 to 200 characters drawn with falling frequency (the n-th character about
// 1/n as often as the first), now and then a recurring word, a comma or full stop every few
// characters, a bold span or a page break, until the text holds kilobytes × 512 units.
std::u16string MakeChapter(int kilobytes) {
  std::mt19937 random(static_cast<unsigned>(kilobytes));
  std::vector<double> weights;
  for (size_t rank = 1; rank <= kCharacters.size(); ++rank) weights.push_back(1.0 / static_cast<double>(rank));
  std::discrete_distribution<size_t> character(weights.begin(), weights.end());
  std::uniform_int_distribution<size_t> word(0, std::size(kWords) - 1);
  std::uniform_int_distribution<int> paragraphLength(40, 200);
  std::uniform_int_distribution<int> oneIn(0, 39);
  const size_t units = static_cast<size_t>(kilobytes) * 512;
  std::u16string chapter = u"<chapter>";
  int page = 1;
  while (chapter.size() < units) {
    chapter += u"<p>";
    const int length = paragraphLength(random);
    for (int i = 1; i <= length; ++i) {
      const int roll = oneIn(random);
      if (roll == 0) {
        chapter += u"<b>";
        chapter += kCharacters[character(random)];
        chapter += kCharacters[character(random)];
        chapter += u"</b>";
      } else if (roll == 1 && i % 7 == 0) {
        chapter += u"<pb no='" + std::u16string(1, u'0' + page++ % 10) + u"'/>";
      } else if (roll <= 5) {
        chapter += kWords[word(random)];
      }
      chapter += kCharacters[character(random)];
      if (i % 9 == 0) chapter += i % 2 == 0 ? u'。' : u'，';
    }
    chapter += u"</p>\r\n";
  }
  return chapter + u"</chapter>";
}

const std::u16string& Chapter(int kilobytes) {
  static const std::u16string chapters[] = {MakeChapter(10), MakeChapter(50), MakeChapter(200)};
  return chapters[kilobytes == 10 ? 0 : kilobytes == 50 ? 1 : 2];
}

// A frequent character, a two-character term, an or of two terms, a term inside paragraphs,
// and a fuzzy phrase.
constexpr const char16_t* kQueries[] = {u"之", u"天下", u"君臣|父子", u"天下≮field=p≯", u"天下之民≮fuzzy=1≯"};
constexpr const char* kQueryNames[] = {"one", "two", "or", "field", "fuzzy"};

void Label(benchmark::State& state, size_t hits) {
  state.SetLabel(std::string(kQueryNames[state.range(1)]) + " hits=" + std::to_string(hits));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Chapter(state.range(0)).size() * 2));
}

void BM_SearchInText(benchmark::State& state) {
  const std::u16string& chapter = Chapter(static_cast<int>(state.range(0)));
  const char16_t* query = kQueries[state.range(1)];
  CHitCounter counter;
  size_t hits = 0;
  for (auto _ : state) {
    const CHitList found = SearchInText(query, chapter, PunctuationMode::kKeep, &counter);
    hits = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  Label(state, hits);
}

void BM_SearchAndWrapHits(benchmark::State& state) {
  const std::u16string& chapter = Chapter(static_cast<int>(state.range(0)));
  const char16_t* query = kQueries[state.range(1)];
  CHitCounter counter;
  size_t hits = 0;
  for (auto _ : state) {
    CHitList found = SearchInText(query, chapter, PunctuationMode::kKeep, &counter);
    hits = found.size();
    const CString marked = WrapHitsWithIds(chapter, std::move(found));
    benchmark::DoNotOptimize(marked.view().data());
  }
  Label(state, hits);
}

void BM_HighlightQueryInText(benchmark::State& state) {
  const std::u16string& chapter = Chapter(static_cast<int>(state.range(0)));
  const char16_t* query = kQueries[state.range(1)];
  for (auto _ : state) {
    const CString marked = HighlightQueryInText(query, chapter, true, PunctuationMode::kKeep);
    benchmark::DoNotOptimize(marked.view().data());
  }
  CHitCounter counter;
  Label(state, SearchInText(query, chapter, PunctuationMode::kKeep, &counter).size());
}

void ChaptersAndQueries(benchmark::internal::Benchmark* b) {
  for (int kilobytes : {10, 50, 200}) {
    for (int query = 0; query < static_cast<int>(std::size(kQueries)); ++query) b->Args({kilobytes, query});
  }
  b->ArgNames({"KB", "query"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_SearchInText)->Apply(ChaptersAndQueries);
BENCHMARK(BM_SearchAndWrapHits)->Apply(ChaptersAndQueries);
BENCHMARK(BM_HighlightQueryInText)->Apply(ChaptersAndQueries);

}  // namespace
