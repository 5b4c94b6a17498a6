// The settings page's interface languages.
'use strict';
