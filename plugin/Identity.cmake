# The plug-in's identity as hosts and saved projects see it. Everything that
# names the plug-in (the VST3 classes, the bundle, the Windows version
# resource) is generated from these values.
set(DRAVLIN_PRODUCT_NAME "DRAVLIN")
set(DRAVLIN_COMPANY_NAME "Zandrivelt AUDIO")
set(DRAVLIN_COMPANY_WEBSITE "https://www.zandrivelt.se")
set(DRAVLIN_COMPANY_EMAIL "")
set(DRAVLIN_VERSION "1.1.0")
set(DRAVLIN_MANUFACTURER_CODE "Zvtr")
set(DRAVLIN_PLUGIN_CODE "Drvq")
set(DRAVLIN_VST3_CATEGORIES Fx Reverb)
