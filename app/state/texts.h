#pragma once

#include <string>

#include "app/state/myapp.h"

// The app's texts: the tables, in their order, and a name for each entry that code reads.
namespace qinghe::app::texts {

// The tables; fillMyappRest copies them into Myapp.
const OneBased<std::string>& titles();
const OneBased<std::string>& starTips();
const OneBased<std::string>& strings();
const OneBased<std::string>& reportTips();
const OneBased<ReportChoice>& reportChoices();
const OneBased<std::string>& sortTitles();
const OneBased<std::string>& errorTips();

// Entries of titles().
const std::string& storeInfoTitle();
const std::string& favouritesTitle();
const std::string& underReviewTitle();
const std::string& aboutTitle();
const std::string& chooseAreaTitle();
const std::string& storeDetailTitle();
const std::string& videoChannelTitle();
const std::string& myFavouritesTitle();
const std::string& termsOfServiceTitle();
const std::string& addStoreTitle();
const std::string& activitiesTitle();

// Entries of strings().
const std::string& notFilledIn();
const std::string& thanksForRating();
const std::string& favouriteAdded();
const std::string& favouriteRemoved();
const std::string& favouriteAddFailed();
const std::string& favouriteRemoveFailed();
const std::string& confirm();
const std::string& cancel();
const std::string& yes();
const std::string& no();
const std::string& message();
const std::string& activityWebsite();

// Entries of reportTips().
const std::string& confirmReport();
const std::string& reportSent();
const std::string& reportRepeated();
const std::string& enterReason();
const std::string& reportError();
const std::string& correctionRequest();

// The one entry of errorTips().
const std::string& networkError();

// The caption of a rating of 0 to 5 stars; "" outside that range.
const std::string& starTip(int stars);

}  // namespace qinghe::app::texts
