<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>sw::GenerateScreen</name>
    <message numerus="yes">
        <source>You earned %n credit(s) for your feedback.</source>
        <translation>
            <numerusform>You earned %n credit for your feedback.</numerusform>
            <numerusform>You earned %n credits for your feedback.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>You have %n credit(s) left.</source>
        <translation>
            <numerusform>You have %n credit left.</numerusform>
            <numerusform>You have %n credits left.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>sw::SettingsScreen</name>
    <message numerus="yes">
        <source>Each generation costs %n credit(s). Credits never expire.</source>
        <translation>
            <numerusform>Each generation costs %n credit. Credits never expire.</numerusform>
            <numerusform>Each generation costs %n credits. Credits never expire.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n credit(s)</source>
        <translation>
            <numerusform>%n credit</numerusform>
            <numerusform>%n credits</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>sw::UsageIndicator</name>
    <message numerus="yes">
        <source>%n credit(s)</source>
        <translation>
            <numerusform>%n credit</numerusform>
            <numerusform>%n credits</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>sw::WelcomeBanner</name>
    <message numerus="yes">
        <source>You have %n credit(s) available.</source>
        <translation>
            <numerusform>You have %n credit available.</numerusform>
            <numerusform>You have %n credits available.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>sw::ExplainTab</name>
    <message numerus="yes">
        <source>Explain · %n credit(s)</source>
        <translation>
            <numerusform>Explain · %n credit</numerusform>
            <numerusform>Explain · %n credits</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Fix these issues · %n credit(s)</source>
        <translation>
            <numerusform>Fix these issues · %n credit</numerusform>
            <numerusform>Fix these issues · %n credits</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>sw::ImproveTab</name>
    <message numerus="yes">
        <source>%n credit(s)</source>
        <translation>
            <numerusform>%n credit</numerusform>
            <numerusform>%n credits</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>sw::PastedScriptCard</name>
    <message numerus="yes">
        <source>%1 — %n step(s)</source>
        <translation>
            <numerusform>%1 — %n step</numerusform>
            <numerusform>%1 — %n steps</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n script(s)</source>
        <translation>
            <numerusform>%n script</numerusform>
            <numerusform>%n scripts</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n custom function(s)</source>
        <translation>
            <numerusform>%n custom function</numerusform>
            <numerusform>%n custom functions</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Custom function — %n parameter(s)</source>
        <translation>
            <numerusform>Custom function — %n parameter</numerusform>
            <numerusform>Custom function — %n parameters</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>sw::XmlOutput</name>
    <message numerus="yes">
        <source>Valid XML · %n check(s) to review</source>
        <translation>
            <numerusform>Valid XML · %n check to review</numerusform>
            <numerusform>Valid XML · %n checks to review</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>sw::GenerateTab</name>
    <message numerus="yes">
        <source>%n credit(s)</source>
        <translation>
            <numerusform>%n credit</numerusform>
            <numerusform>%n credits</numerusform>
        </translation>
    </message>
</context>
</TS>
