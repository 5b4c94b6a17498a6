#include "app/rating/rating_commands.h"

namespace sprelo {

void add_rating_commands(CommandTable& table, WebShell& shell, RatingPromptContext context,
                         std::string_view product_id) {
  table.add(command<>("maybe_ask_rating", CommandKind::Async, {}, [&shell, context](std::string_view window) {
    // A window whose handle the shell cannot give gets a dialog tied to no window.
    const WindowHandle owner = shell.native_window(window).value_or(NO_WINDOW);
    return IpcOutcome(json_bool(decide_rating_prompt(context, owner)));
  }));
  table.add(command<>("open_rating_page", CommandKind::Sync, {},
                      [&store = context.store, product = std::string(product_id)] {
                        return as_null(open_rating_page(store, product));
                      }));
}

}  // namespace sprelo
