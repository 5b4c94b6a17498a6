#pragma once
// The settings page's two rating commands.

#include "app/ipc/invoke_handler.h"
#include "app/rating/rating_prompt.h"

namespace sprelo {

// "maybe_ask_rating" (async, no arguments): decide_rating_prompt over the
// calling window, answering true or false. "open_rating_page" (sync, no
// arguments): opens the review page of `product_id`, answering null or the
// failure's text.
void add_rating_commands(CommandTable& table, WebShell& shell, RatingPromptContext context,
                         std::string_view product_id);

}  // namespace sprelo
