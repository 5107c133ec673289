// The folder's file index against a full load: after every kind of change
// of a folder's files, in a request of its own, the index holds exactly
// the rows the loaded files give, and the name check and every order, both
// ways and from a later place, answer as they do for the same folder
// without its index, whose list loads every file.
#include "modules/folders/cabinet/file_index.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "modules/folders/cabinet/cabinet_files_test_support.h"
#include "modules/folders/cabinet/cabinet_trash.h"
#include "modules/folders/cabinet/file_list.h"

namespace {

constexpr const char* kOrders[] = {"Subject", "FileName", "User", "TimeStamp", "Size"};

// What a folder answers: each order's ids both ways and from place 2, and
// the name check of each file's name, its other letter case and a new one.
struct Answers {
  std::map<std::string, std::vector<int32_t>> orders;
  std::map<std::string, int> names;
  bool operator==(const Answers& other) const {
    return orders == other.orders && names == other.names;
  }
};

std::string Describe(const Answers& answers) {
  std::string text;
  for (const auto& [order, ids] : answers.orders) {
    text += order + ":";
    for (int32_t id : ids) text += " " + std::to_string(id);
    text += "\n";
  }
  for (const auto& [name, error] : answers.names) text += name + " -> " + std::to_string(error) + "\n";
  return text;
}

class FileIndexTest : public CabinetFilesTest {
 protected:
  static CFileList* ListOf(int32_t folder_id) {
    return dynamic_cast<CFileList*>(
        GetRelationObject(Folder(folder_id), "Files", 2, "Folder", "FileList"));
  }

  static std::vector<int32_t> Walk(CFileList* list) {
    std::vector<int32_t> ids;
    CObjectEnumerator* files = list->GetEnumerator();
    while (files->HasNext()) ids.push_back(files->Next()->GetId());
    return ids;
  }

  static Answers AnswersOf(int32_t folder_id) {
    Answers answers;
    CFileList* list = ListOf(folder_id);
    for (const char* order : kOrders) {
      list->SetProperty("Sort", TextValue(order));
      for (int32_t reverse : {0, 1}) {
        list->SetProperty("Reverse", CValue(reverse));
        list->SetProperty("Start", CValue(0));
        answers.orders[std::string(order) + (reverse ? " reversed" : "")] = Walk(list);
        list->SetProperty("Start", CValue(2));
        answers.orders[std::string(order) + (reverse ? " reversed" : "") + " from 2"] = Walk(list);
      }
    }
    list->SetProperty("Start", CValue(0));
    std::vector<std::string> names = {"A name nobody has"};
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      CScriptObject* file = File(list->GetIdAt(i));
      std::string name = Text(file, "Subject");
      if (name.empty()) name = Text(file, "FileName");
      names.push_back(name);
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      names.push_back(upper);
    }
    for (const std::string& name : names) {
      for (int32_t i = -1; i < list->GetCount(); ++i) {
        const int32_t excluded = i < 0 ? 0 : list->GetIdAt(i);
        answers.names[name + " but " + std::to_string(excluded)] = ErrorOf(
            [&] { cabinet::CheckCabinetFileName(list, "", name.c_str(), excluded); });
      }
    }
    return answers;
  }

  // In a request of its own: the stored rows are those of the loaded
  // files, and the folder answers as it does once its index is gone. The
  // index stays removed, so the next change must make it again.
  void ExpectIndexIsAFullLoad(int32_t folder_id) {
    At(ann_);
    CFileList* list = ListOf(folder_id);
    CFileIndex* index = list->StoredIndex();
    ASSERT_NE(index, nullptr) << "every change keeps an index";
    EXPECT_EQ(index->Rows().Count(), list->GetCount());
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      const int32_t id = list->GetIdAt(i);
      const FileIndexRow* row = index->Rows().Find(id);
      ASSERT_NE(row, nullptr) << "file " << id;
      EXPECT_TRUE(*row == FileIndexRow::Of(File(id))) << "file " << id;
    }
    const Answers indexed = AnswersOf(folder_id);
    Stored(Folder(folder_id))->RemoveObject("FileIndex");
    At(ann_);
    ASSERT_EQ(ListOf(folder_id)->StoredIndex(), nullptr);
    const Answers loaded = AnswersOf(folder_id);
    EXPECT_TRUE(indexed == loaded) << "indexed:\n" << Describe(indexed) << "loaded:\n"
                                   << Describe(loaded);
  }
};

TEST_F(FileIndexTest, EveryChangeOfAFolderKeepsItsIndexEqualToAFullLoad) {
  Settings(0, 1);
  const int32_t other = cabinet::AddCabinetFolder("Other", "", 0);
  At(ann_);
  std::map<std::string, int32_t> ids;
  // Names that tie in the case-blind orders, an empty subject, a name
  // that is another's prefix, wide text and equal sizes and times.
  const auto add = [&](const char* subject, const char* name, const char* bytes, int32_t folder) {
    ids[std::string(subject) + "|" + name] = Add(subject, bytes, name, 2, folder);
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<int32_t> folders;  // whose index is compared after it
  } steps[] = {
      {"files added",
       [&] {
         add("Plan", "plan.txt", "1234", docs_);
         add("", "report.txt", "12", docs_);
         add("plan", "b.txt", "1234", docs_);
         add("Pl", "a.txt", "9", docs_);
         add("\xE8\xA8\x88\xE7\x94\xBB", "keikaku.txt", "123", docs_);
         add("", "Zeta.txt", "12345", docs_);
       },
       {docs_}},
      {"a file renamed, its description changed",
       [&] {
         cabinet::ModifyCabinetFile(ids["Pl|a.txt"], "zz top", "new about", "", 2, "renamed",
                                    docs_);
       },
       {docs_}},
      {"an upload by another user changes size, name, time and user",
       [&] {
         At(cid_, 5);
         cabinet::UploadCabinetFile(ids["|report.txt"], "", "", Upload("a longer content", "Report.TXT"));
       },
       {docs_}},
      {"a file moved to another folder",
       [&] {
         cabinet::ModifyCabinetFile(ids["plan|b.txt"], "plan", "about", "", 2, "", other);
       },
       {docs_, other}},
      {"a file deleted into the trash",
       [&] { cabinet::DeleteCabinetFile(ids["|Zeta.txt"], "gone"); },
       {docs_}},
      {"a file restored from the trash into the other folder",
       [&] { cabinet::RestoreCabinetFile(other, ids["|Zeta.txt"], nullptr); },
       {other}},
      {"a rollback brings back an older name and size",
       [&] {
         const int32_t id = ids["|report.txt"];
         cabinet::RollbackCabinetFile(id, Log(id)[0]->GetId(), "");
       },
       {docs_}},
      {"a file added to a folder whose index was removed, as one from before it",
       [&] { add("New", "new.txt", "1", docs_); },
       {docs_}},
      {"an upload into a folder whose index was removed",
       [&] { cabinet::UploadCabinetFile(ids["Plan|plan.txt"], "", "", Upload("x", "p2.txt")); },
       {docs_}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    At(ann_);
    ASSERT_EQ(ErrorOf(step.change), 0);
    for (int32_t folder : step.folders) ExpectIndexIsAFullLoad(folder);
  }
  // The name check itself, with the index: names taken, their other case
  // free, the file itself excluded.
  At(ann_);
  EXPECT_EQ(ErrorOf([&] { Add("", "x", "keikaku.txt"); }), 0) << "the subject is its name";
  EXPECT_EQ(ErrorOf([&] { Add("zz top", "x", "y"); }), 14901);
  EXPECT_EQ(ErrorOf([&] { Add("ZZ TOP", "x", "y2"); }), 0);
}

// A folder from before the index: a view makes the rows in memory without
// storing anything, and the first change stores them.
TEST_F(FileIndexTest, AFolderWithoutIndexIsViewedByLoadingAndIndexedByItsFirstChange) {
  for (int32_t i = 0; i < 5; ++i) {
    AddFile(docs_, ("File " + std::to_string(i)).c_str(), "f.txt", 10 - i, kNow, 0);
  }
  At(ann_);
  EXPECT_EQ(ListOf(docs_)->StoredIndex(), nullptr);
  ListOf(docs_)->SetProperty("Sort", TextValue("Size"));
  EXPECT_EQ(Walk(ListOf(docs_)).size(), 5u);
  At(ann_);
  EXPECT_EQ(ListOf(docs_)->StoredIndex(), nullptr) << "a view stores nothing";
  Add("Sixth", "s", "s.txt");
  ExpectIndexIsAFullLoad(docs_);
}

}  // namespace
