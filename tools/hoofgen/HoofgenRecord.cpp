/*
 * Builds fixed-length feed records, collects them into files and supplies the made-up names that
 * fill them. A record is started with Begin, filled field by field with Put and Num, and handed to
 * TFeedWriter::Add, which gathers records in one buffer per file. Flush moves a full buffer to
 * disk, and CloseAll writes what is left and keeps the buffers for later files. The functions in
 * Names turn a seed or a running number into CP932 text from shared tables, so Names::Init has to
 * run before the ones that read those tables.
 */
#include "HoofgenRecord.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "foundation/UnitSjis.h"

namespace fs = std::filesystem;

// Lays out an all-blank record of the length set for its kind: two bytes of kind, one of kubun,
// eight of date, and CR LF in the last two bytes. makeDate needs at least eight characters, since
// a shorter one would shrink the buffer and move everything behind it. Fields that are never
// filled stay blank.
void TRec::Begin(std::string_view kind, char kubun, std::string_view makeDate)
{
    std::size_t length = FeedRecordLength(kind);
    FBuf.assign(length, ' ');
    FBuf[0] = kind[0];
    FBuf[1] = kind[1];
    FBuf[2] = kubun;
    FBuf.replace(3, 8, makeDate.substr(0, 8));
    FBuf[length - 2] = '\r';
    FBuf[length - 1] = '\n';
}

// Writes text left-aligned and pads it with blanks to the full width, so a second Put on the same
// field leaves nothing of the first. pos counts from 0, and the field must lie inside the record,
// as the copy checks no bounds.
void TRec::Put(std::size_t pos, std::string_view bytes, std::size_t width)
{
    std::size_t n = std::min(bytes.size(), width);
    // A double-byte character is never split at the end of a field.
    if (n < bytes.size()) {
        // Walks from the start because a trail byte can look like a lead byte, so the cut cannot
        // be judged from the end alone. Three double-byte characters (6 bytes) in a field of 5: i
        // goes 0, 2, 4, the next step would reach 6, so 4 bytes are kept and one blank follows.
        std::size_t i = 0;
        while (i < n) {
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            std::size_t step = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
            if (i + step > n) break;
            i += step;
        }
        n = i;
    }
    std::memcpy(&FBuf[pos], bytes.data(), n);
    std::memset(&FBuf[pos + n], ' ', width - n);
}

// Writes a right-aligned number with leading zeros, filling the digits from the last to the first:
// 42 in width 4 gives "0042". Negative values are written as 0.
void TRec::Num(std::size_t pos, std::size_t width, long long value)
{
    if (value < 0) value = 0;
    char* p = &FBuf[pos];
    for (std::size_t i = width; i-- > 0;) {
        p[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    // Whatever is left after the last digit did not fit, so the field shows its largest value
    // instead of losing the high digits: 1234 in width 3 leaves 1 over and becomes "999".
    if (value != 0) std::memset(p, '9', width);
}

// Queues a record for the file that its kind, dates and folder name. The bytes usually reach the
// disk later, so errors in writing show up in FFailed at a Flush or in CloseAll, not here.
void TFeedWriter::Add(const std::string& folder, std::string_view dataDate, std::string_view stamp, const TRec& rec)
{
    std::string_view kind = rec.View().substr(0, 2);
    const bool realtime = folder.rfind("RT/", 0) == 0;
    std::string name = MakeFeedFileName(FService, kind, dataDate, stamp, realtime);
    // Stored data must not be stamped later than the feed's own time; realtime folders are exempt.
    // The stamps are compared as text, which follows time only while both have the same digit
    // layout. A late record is dropped, the writer is marked as failed, and the first such file is
    // remembered.
    if (!realtime && stamp > FNow) {
        if (FLateStamp.empty()) FLateStamp = folder + "/" + name;
        FFailed = true;
        return;
    }
    std::string key = folder + "/" + name;
    auto it = FOpen.find(key);
    if (it == FOpen.end()) {
        it = FOpen.emplace(key, TOut{}).first;
        it->second.Path = FRoot + "/" + key;
        // The buffers of the files closed before serve the next ones: a buffer that
        // never grows and is never given back costs no copies and no fresh pages.
        if (FSpare.empty()) {
            it->second.Buffer.reserve(BufferSize);
        } else {
            it->second.Buffer = std::move(FSpare.back());
            FSpare.pop_back();
        }
    }
    TOut& out = it->second;
    // Flushing before the append keeps the buffer within its reserved capacity. An empty buffer is
    // not flushed, so a record larger than the capacity would simply make it grow.
    if (out.Buffer.size() + rec.Length() > out.Buffer.capacity() && !out.Buffer.empty()) Flush(out);
    out.Buffer.append(rec.View());
    // Counts bytes accepted into buffers, including those a failing Flush later discards.
    FBytes += static_cast<std::int64_t>(rec.Length());
}

// Opens the file only when there is something to write, and empties the buffer in every case. On
// failure the data is lost but the run goes on, with FFailed as the lasting sign.
void TFeedWriter::Flush(TOut& out)
{
    if (!out.File) {
        std::error_code ec;
        // The error code is ignored because a folder that could not be made shows itself when
        // fopen fails.
        fs::create_directories(fs::path(out.Path).parent_path(), ec);
        // A file closed after an earlier day is continued, never truncated.
        bool again = !FCreated.insert(out.Path).second;
        out.File = std::fopen(out.Path.c_str(), again ? "ab" : "wb");
        if (!out.File) {
            FFailed = true;
            out.Buffer.clear();
            return;
        }
    }
    if (std::fwrite(out.Buffer.data(), 1, out.Buffer.size(), out.File) != out.Buffer.size()) FFailed = true;
    out.Buffer.clear();
}

// Ends all open files and leaves the writer usable: a later Add to the same path opens it again,
// and FCreated makes that an append.
void TFeedWriter::CloseAll()
{
    for (auto& [key, out] : FOpen) {
        Flush(out);
        // fclose writes out what stdio still holds, so a full disk may be noticed only here.
        if (out.File && std::fclose(out.File) != 0) FFailed = true;
        FSpare.push_back(std::move(out.Buffer));
    }
    FOpen.clear();
}

namespace Names {

namespace {

// Lists that differ only in a Kana or Roman ending are parallel: one index gives the same name in
// each script. An entry added to or removed from one has to be changed at the same place in the
// others. Markets and Hosts are paired in the same way.
struct TTables
{
    std::vector<std::string> Kana, Family, Given, FamilyKana, GivenKana, FamilyRoman, GivenRoman, CompanyHead,
        CompanyTail, CompanyHeadKana, CompanyTailKana, CompanyHeadRoman, CompanyTailRoman, Colours, Patterns, Places,
        Markets, Hosts, OwnerFamily, OwnerGiven, OwnerFamilyKana, OwnerGivenKana, OwnerFamilyRoman, OwnerGivenRoman;
    std::map<int, std::string> Courses;
    std::string Comma, Blank, Sleeve;
};

TTables& T()
{
    static TTables t;
    return t;
}

// Cuts at ASCII blanks and converts each word to CP932; runs of blanks yield no empty words. A
// literal continued on the next line needs its trailing blank, or two words merge and the later
// indices no longer match the parallel lists.
std::vector<std::string> Split(const char* utf8)
{
    std::vector<std::string> out;
    std::string_view s(utf8);
    std::size_t pos = 0;
    while (pos <= s.size()) {
        std::size_t end = s.find(' ', pos);
        if (end == std::string_view::npos) end = s.size();
        if (end > pos) out.push_back(Utf8ToSjis(s.substr(pos, end - pos)));
        pos = end + 1;
    }
    return out;
}

// The list must not be empty, because the index is a remainder by its size.
const std::string& Pick(const std::vector<std::string>& v, std::uint64_t seed)
{
    return v[seed % v.size()];
}

} // namespace

std::string Sjis(std::string_view utf8)
{
    return Utf8ToSjis(utf8);
}

void Init()
{
    TTables& t = T();
    // Kana doubles as the mark that the tables are filled, so repeated calls do nothing.
    if (!t.Kana.empty()) return;
    // Horse finds the long-vowel mark as the last entry but one, so new kana must go in before it.
    t.Kana = Split("ア イ ウ エ オ カ キ ク ケ コ サ シ ス セ ソ タ チ ツ テ ト ナ ニ ヌ ネ ノ ハ ヒ フ ヘ ホ マ ミ ム "
                   "メ モ ヤ ユ ヨ ラ リ ル レ ロ ワ ン ガ ギ グ ゲ ゴ ザ ジ ズ ゼ ゾ ダ デ ド バ ビ ブ ベ ボ パ ピ プ "
                   "ペ ポ ー ヴ");
    t.Family = Split("佐藤 鈴木 高橋 田中 伊藤 渡辺 山本 中村 小林 加藤 吉田 山田 佐々木 山口 松本 井上 木村 "
                     "林 斎藤 清水 山崎 森 池田 橋本 阿部 石川 前田 藤田 岡田 後藤 長谷川 村上 近藤 石井 坂本 "
                     "遠藤 青木 藤井 西村 福田");
    t.FamilyKana = Split("ｻﾄｳ ｽｽﾞｷ ﾀｶﾊｼ ﾀﾅｶ ｲﾄｳ ﾜﾀﾅﾍﾞ ﾔﾏﾓﾄ ﾅｶﾑﾗ ｺﾊﾞﾔｼ ｶﾄｳ ﾖｼﾀﾞ ﾔﾏﾀﾞ ｻｻｷ ﾔﾏｸﾞﾁ ﾏﾂﾓﾄ "
                         "ｲﾉｳｴ ｷﾑﾗ ﾊﾔｼ ｻｲﾄｳ ｼﾐｽﾞ ﾔﾏｻﾞｷ ﾓﾘ ｲｹﾀﾞ ﾊｼﾓﾄ ｱﾍﾞ ｲｼｶﾜ ﾏｴﾀﾞ ﾌｼﾞﾀ ｵｶﾀﾞ ｺﾞﾄｳ "
                         "ﾊｾｶﾞﾜ ﾑﾗｶﾐ ｺﾝﾄﾞｳ ｲｼｲ ｻｶﾓﾄ ｴﾝﾄﾞｳ ｱｵｷ ﾌｼﾞｲ ﾆｼﾑﾗ ﾌｸﾀﾞ");
    t.Given = Split("大輔 健太 翔太 拓也 直人 雄一 和也 誠 浩二 剛 亮 勇気 優一 隆 豊 武史 将 蓮 陽介 "
                    "美穂 彩 奈々 恵");
    t.GivenKana = Split("ﾀﾞｲｽｹ ｹﾝﾀ ｼｮｳﾀ ﾀｸﾔ ﾅｵﾄ ﾕｳｲﾁ ｶｽﾞﾔ ﾏｺﾄ ｺｳｼﾞ ﾂﾖｼ ﾘｮｳ ﾕｳｷ ﾕｳｲﾁ ﾀｶｼ ﾕﾀｶ ﾀｹｼ "
                        "ｼｮｳ ﾚﾝ ﾖｳｽｹ ﾐﾎ ｱﾔ ﾅﾅ ﾒｸﾞﾐ");
    t.FamilyRoman = Split("Sato Suzuki Takahashi Tanaka Ito Watanabe Yamamoto Nakamura Kobayashi Kato Yoshida Yamada "
                          "Sasaki Yamaguchi Matsumoto Inoue Kimura Hayashi Saito Shimizu Yamazaki Mori Ikeda Hashimoto "
                          "Abe Ishikawa Maeda Fujita Okada Goto Hasegawa Murakami Kondo Ishii Sakamoto Endo Aoki Fujii "
                          "Nishimura Fukuda");
    t.GivenRoman = Split("Daisuke Kenta Shota Takuya Naoto Yuichi Kazuya Makoto Koji Tsuyoshi Ryo Yuki Yuichi Takashi "
                         "Yutaka Takeshi Sho Ren Yosuke Miho Aya Nana Megumi");
    t.CompanyHeadKana = Split("ﾉｰｻﾞﾝ ｼｬﾀﾞｲ ｻﾝﾃﾞｰ ﾋﾀﾞｶ ｼﾗｵｲ ﾁﾖﾀﾞ ﾀﾞｰﾚｰ ﾐｼﾏ ｵｶﾀﾞ ｼﾓｺｳﾍﾞ ﾋﾞｯｸﾞ ﾚｯﾄﾞ ｼﾙｸ ｷｬﾛｯﾄ "
                              "ﾄｳｷｮｳﾎｰｽ ｸﾞﾘｰﾝ ｺﾞﾄﾞﾙﾌｨﾝ ﾀｲｷ ﾔﾅｶﾞﾜ ﾊﾞﾝﾄﾞｳ");
    t.CompanyTailKana = Split("ﾌｧｰﾑ ﾎﾞｸｼﾞｮｳ ﾚｰｼﾝｸﾞ ｼｮｳｼﾞ ﾎｰｽｸﾗﾌﾞ ｽﾀｯﾄﾞ ｺｳｷﾞｮｳ ｽﾃｰﾌﾞﾙ");
    t.CompanyHeadRoman = Split("Northern Shadai Sunday Hidaka Shiraoi Chiyoda Darley Mishima Okada Shimokobe Big Red "
                               "Silk Carrot Tokyo_Horse Green Godolphin Taiki Yanagawa Bando");
    t.CompanyTailRoman = Split("Farm Bokujo Racing Shoji Horse_Club Stud Kogyo Stable");
    t.CompanyHead = Split("ノーザン 社台 サンデー 日高 白老 千代田 ダーレー 三嶋 岡田 下河辺 ビッグ レッド "
                          "シルク キャロット 東京ホース グリーン ゴドルフィン 大樹 ヤナガワ 坂東");
    t.CompanyTail = Split("ファーム 牧場 レーシング 商事 ホースクラブ スタッド 興業 ステーブル");
    // Owners who are people: more families and given names than the jockeys and trainers
    // use, so that every owner and breeder code has a name of its own.
    const auto more = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The owner lists begin with copies of the shorter ones, so those must be filled first.
    t.OwnerFamily = more(t.Family, Split("山内 上田 原田 太田 小川 中島 金子 中野 三浦 竹内 小野 田村 和田 中山 石田 "
                                         "森田 上野 原 柴田 酒井 工藤 横山 宮崎 宮本 内田 高木 安藤 島田 谷口 大野 "
                                         "丸山 高田 今井 河野 藤原 小山 松田 岩崎 桜井 野口 松井 菊地 木下 野村 新井 "
                                         "大塚 佐野 杉山 千葉 岩田 須藤 平野 小島 水野 堀 飯田 久保 服部 北村 安田"));
    t.OwnerFamilyKana =
        more(t.FamilyKana, Split("ﾔﾏｳﾁ ｳｴﾀﾞ ﾊﾗﾀﾞ ｵｵﾀ ｵｶﾞﾜ ﾅｶｼﾞﾏ ｶﾈｺ ﾅｶﾉ ﾐｳﾗ ﾀｹｳﾁ ｵﾉ ﾀﾑﾗ ﾜﾀﾞ ﾅｶﾔﾏ ｲｼﾀﾞ "
                                 "ﾓﾘﾀ ｳｴﾉ ﾊﾗ ｼﾊﾞﾀ ｻｶｲ ｸﾄﾞｳ ﾖｺﾔﾏ ﾐﾔｻﾞｷ ﾐﾔﾓﾄ ｳﾁﾀﾞ ﾀｶｷﾞ ｱﾝﾄﾞｳ ｼﾏﾀﾞ ﾀﾆｸﾞﾁ ｵｵﾉ "
                                 "ﾏﾙﾔﾏ ﾀｶﾀﾞ ｲﾏｲ ｺｳﾉ ﾌｼﾞﾜﾗ ｺﾔﾏ ﾏﾂﾀﾞ ｲﾜｻｷ ｻｸﾗｲ ﾉｸﾞﾁ ﾏﾂｲ ｷｸﾁ ｷﾉｼﾀ ﾉﾑﾗ ｱﾗｲ "
                                 "ｵｵﾂｶ ｻﾉ ｽｷﾞﾔﾏ ﾁﾊﾞ ｲﾜﾀ ｽﾄﾞｳ ﾋﾗﾉ ｺｼﾞﾏ ﾐｽﾞﾉ ﾎﾘ ｲｲﾀﾞ ｸﾎﾞ ﾊｯﾄﾘ ｷﾀﾑﾗ ﾔｽﾀﾞ"));
    t.OwnerFamilyRoman = more(
        t.FamilyRoman,
        Split(
            "Yamauchi Ueda Harada Ota Ogawa Nakajima Kaneko Nakano Miura Takeuchi Ono Tamura Wada Nakayama Ishida "
            "Morita Ueno Hara Shibata Sakai Kudo Yokoyama Miyazaki Miyamoto Uchida Takagi Ando Shimada Taniguchi Ohno "
            "Maruyama Takada Imai Kono Fujiwara Koyama Matsuda Iwasaki Sakurai Noguchi Matsui Kikuchi Kinoshita "
            "Nomura Arai Otsuka Sano Sugiyama Chiba Iwata Sudo Hirano Kojima Mizuno Hori Iida Kubo Hattori Kitamura "
            "Yasuda"));
    t.OwnerGiven = more(t.Given, Split("一郎 正夫 茂 博 清 実 修 勝 進 明 和夫 幸雄 信夫 秀樹 英二 康弘 洋子 京子 "
                                       "幸子 智子 真一 健一 俊介 哲也 克己 浩之 義明"));
    t.OwnerGivenKana = more(t.GivenKana, Split("ｲﾁﾛｳ ﾏｻｵ ｼｹﾞﾙ ﾋﾛｼ ｷﾖｼ ﾐﾉﾙ ｵｻﾑ ﾏｻﾙ ｽｽﾑ ｱｷﾗ ｶｽﾞｵ ﾕｷｵ ﾉﾌﾞｵ ﾋﾃﾞｷ ｴｲｼﾞ ﾔｽﾋﾛ "
                                               "ﾖｳｺ ｷｮｳｺ ｻﾁｺ ﾄﾓｺ ｼﾝｲﾁ ｹﾝｲﾁ ｼｭﾝｽｹ ﾃﾂﾔ ｶﾂﾐ ﾋﾛﾕｷ ﾖｼｱｷ"));
    t.OwnerGivenRoman =
        more(t.GivenRoman, Split("Ichiro Masao Shigeru Hiroshi Kiyoshi Minoru Osamu Masaru Susumu Akira Kazuo Yukio "
                                 "Nobuo Hideki Eiji Yasuhiro Yoko Kyoko Sachiko Tomoko Shinichi Kenichi Shunsuke "
                                 "Tetsuya Katsumi Hiroyuki Yoshiaki"));
    t.Colours = Split("青 赤 黄 緑 白 黒 紫 桃 水色 橙 茶 薄紫");
    t.Patterns = Split("一本輪 二本輪 縦縞 山形一本輪 襷 星散らし 菱山形 袖一本輪 鋸歯形 井桁絣 元禄 蛇の目");
    t.Places = Split("浦河町 新ひだか町 日高町 新冠町 安平町 様似町 平取町 むかわ町 千歳市 洞爺湖町 "
                     "えりも町 青森県 岩手県 宮城県 茨城県 千葉県 米国 愛国 英国 仏国");
    // The repeated market is intended to stand: its two entries have different hosts at the same
    // positions in Hosts.
    t.Markets = Split("セレクトセール サマーセール オータムセール セレクションセール トレーニングセール "
                      "オータムセール");
    t.Hosts = Split("日本競走馬協会 日高軽種馬農協 日高軽種馬農協 日高軽種馬農協 日本軽種馬協会 九州市場");
    static const char* courses[][2] = {{"01", "札幌"}, {"02", "函館"}, {"03", "福島"}, {"04", "新潟"}, {"05", "東京"},
                                       {"06", "中山"}, {"07", "中京"}, {"08", "京都"}, {"09", "阪神"}, {"10", "小倉"},
                                       {"30", "門別"}, {"35", "盛岡"}, {"36", "水沢"}, {"42", "浦和"}, {"43", "船橋"},
                                       {"44", "大井"}, {"45", "川崎"}, {"46", "金沢"}, {"47", "笠松"}, {"48", "名古屋"},
                                       {"50", "園田"}, {"51", "姫路"}, {"54", "高知"}, {"55", "佐賀"}, {"83", "帯広"}};
    for (auto& c : courses)
        t.Courses[std::atoi(c[0])] = Utf8ToSjis(c[1]);
    t.Comma = Utf8ToSjis("，");
    t.Blank = Utf8ToSjis("　");
    t.Sleeve = Utf8ToSjis("袖");
}

// Strings together kana picked by a generator started from the seed. Changing the kana list, even
// only its order, changes the names that seeds give.
std::string Horse(std::uint64_t seed)
{
    static const std::string nasal = Sjis("ン");
    TRandom r(seed);
    int n = 3 + r.Below(6);
    std::string name;
    for (int i = 0; i < n; ++i) {
        const std::string& k = Pick(T().Kana, r.Next());
        // A long-vowel mark never starts a name nor follows another one; ン starts none.
        if (((i == 0 || name.ends_with(T().Kana[T().Kana.size() - 2])) && k == T().Kana[T().Kana.size() - 2]) ||
            (i == 0 && k == nasal)) {
            // A refused pick is drawn again without using up a position, so the name still gets
            // its n kana.
            --i;
            continue;
        }
        name += k;
    }
    return name;
}

// The family comes from the seed and the given name from seed / 97. PersonShort, PersonKana and
// PersonRoman use the same rule, so one seed gives one person in all of them: 200 takes family 200
// % 40 = 0 and given name 200 / 97 = 2, 佐藤 翔太 here and "Shota Sato" in Roman. Different seeds may
// share a name.
std::string Person(std::uint64_t seed)
{
    return Pick(T().Family, seed) + T().Blank + Pick(T().Given, seed / 97);
}

std::string PersonShort(std::uint64_t seed)
{
    return Pick(T().Family, seed);
}

std::string PersonKana(std::uint64_t seed)
{
    std::string family = Pick(T().FamilyKana, seed), given = Pick(T().GivenKana, seed / 97);
    // Half-width kana take one byte each in CP932, so both parts fill exactly 15 bytes and the
    // given name starts at a fixed place.
    family.resize(15, ' ');
    given.resize(15, ' ');
    return family + given;
}

std::string PersonRoman(std::uint64_t seed)
{
    return Pick(T().GivenRoman, seed / 97) + " " + Pick(T().FamilyRoman, seed);
}

int PersonNameCount()
{
    return static_cast<int>(T().Family.size() * T().Given.size());
}

// Numbers the names instead of seeding them: each n below PersonNameCount gives a different full
// name, and higher ones wrap round. With 40 families, n = 45 is family 5 and given name 1.
// Negative numbers count as 0.
TPersonName PersonAt(int n)
{
    const TTables& t = T();
    const std::size_t k = static_cast<std::size_t>(std::max(0, n)) % (t.Family.size() * t.Given.size());
    const std::size_t family = k % t.Family.size(), given = k / t.Family.size();
    TPersonName out;
    out.Full = t.Family[family] + t.Blank + t.Given[given];
    std::string fk = t.FamilyKana[family], gk = t.GivenKana[given];
    fk.resize(15, ' ');
    gk.resize(15, ' ');
    out.Kana = fk + gk;
    out.Roman = t.GivenRoman[given] + " " + t.FamilyRoman[family];
    out.Family = t.Family[family];
    out.GivenHead = t.Given[given].substr(0, 2); // one kanji in CP932
    return out;
}

int OwnerNameCount()
{
    const TTables& t = T();
    return static_cast<int>(t.CompanyHead.size() * t.CompanyTail.size() + t.OwnerFamily.size() * t.OwnerGiven.size());
}

// The companies take the first numbers (20 heads by 8 tails, 0 to 159) and people the rest, so the
// names differ for each n below OwnerNameCount.
TOwnerName OwnerNameAt(int n)
{
    const TTables& t = T();
    TOwnerName out;
    const std::size_t companies = t.CompanyHead.size() * t.CompanyTail.size();
    const std::size_t k = static_cast<std::size_t>(std::max(0, n));
    if (k < companies) {
        const std::size_t head = k % t.CompanyHead.size(), tail = k / t.CompanyHead.size();
        out.Name = t.CompanyHead[head] + t.CompanyTail[tail];
        out.Kana = t.CompanyHeadKana[head] + t.CompanyTailKana[tail];
        out.Roman = t.CompanyHeadRoman[head] + " " + t.CompanyTailRoman[tail];
        // Split cuts at blanks, so a Roman part of two words is stored with an underscore, as in
        // Horse_Club, and gets its blank back here.
        std::replace(out.Roman.begin(), out.Roman.end(), '_', ' ');
        out.Company = true;
        return out;
    }
    // n = 365 is person 205: family 205 % 100 = 5, given name 205 / 100 = 2. Numbers past the end
    // wrap round among the people only, never back to the companies.
    const std::size_t person = (k - companies) % (t.OwnerFamily.size() * t.OwnerGiven.size());
    const std::size_t family = person % t.OwnerFamily.size(), given = person / t.OwnerFamily.size();
    out.Name = t.OwnerFamily[family] + t.Blank + t.OwnerGiven[given];
    out.Kana = t.OwnerFamilyKana[family] + " " + t.OwnerGivenKana[given];
    out.Roman = t.OwnerGivenRoman[given] + " " + t.OwnerFamilyRoman[family];
    return out;
}

// Each part divides the seed differently so that the parts vary apart from one another. Seed 5000
// gives colour 8, colour 0 with pattern 5, and sleeve colour 2: 水色，青星散らし，黄袖.
std::string Silks(std::uint64_t seed)
{
    const auto& c = T().Colours;
    return Pick(c, seed) + T().Comma + Pick(c, seed / 13) + Pick(T().Patterns, seed / 171) + T().Comma +
           Pick(c, seed / 2003) + T().Sleeve;
}

std::string Place(std::uint64_t seed)
{
    return Pick(T().Places, seed);
}

// Returns the market and overwrites host with the one at the same index.
std::string Market(std::uint64_t seed, std::string& host)
{
    std::size_t i = seed % T().Markets.size();
    host = T().Hosts[i];
    return T().Markets[i];
}

// A course number that is not in the table gives an empty string.
std::string CourseName(int course)
{
    auto it = T().Courses.find(course);
    return it == T().Courses.end() ? std::string() : it->second;
}

} // namespace Names
